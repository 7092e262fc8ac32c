// The real measurer's calibrations against the emulated instrument: its own calibration with
// short-circuited probes, the generator offset search with open probes, and the records
// written to the EEPROM.
#include <gtest/gtest.h>

#include <sstream>

#include "instrument_emulator/calibration_model.hpp"
#include "instrument_emulator/signal_model.hpp"
#include "mdserver/common/status_code.hpp"
#include "mdserver/tests/support/emulated_instrument.hpp"

using namespace mdserver;
using namespace real_measurer_testing;

namespace {

// Index of the coefficient-table row that the fixture's settings_for(100000, 1.0, 0.5, 512)
// select; the tests read calibration results back from this row.
constexpr std::size_t ROW_100KHZ_1V_05MA = 252;
// Tolerance of the search in generator offset codes: 0.01 V at 0.1 mV per code.
constexpr int OFFSET_TOLERANCE_CODES = 100;
// At 12 MHz a period has only 8.3 samples, and whole sampled periods miss the true mean
// by a few millivolts more.
constexpr int COARSE_OFFSET_TOLERANCE_CODES = 2 * OFFSET_TOLERANCE_CODES;

// Keeps, in the order sent, only the requests of kind 0x53 aimed at register 0x61, so a save test
// can compare exactly this subsequence and ignore all other traffic in the tap.
std::vector<Frame> eeprom_writes(const std::vector<Frame>& frames) {
    std::vector<Frame> writes;
    for (const auto& f : frames)
        if (kind(f) == 0x53 && register_of(f) == 0x61) writes.push_back(f);
    return writes;
}

// Collects the data word of each kind-0x53 request to register 0x16, in order, so a test can
// follow every offset code the search tried.
std::vector<std::uint32_t> generator_offsets_written(const std::vector<Frame>& frames) {
    std::vector<std::uint32_t> offsets;
    for (const auto& f : frames)
        if (kind(f) == 0x53 && register_of(f) == 0x16) offsets.push_back(data_of(f));
    return offsets;
}

// The instrument member must stay declared before the measurer, because members are built in
// declaration order and the measurer opens the instrument's tap path.
struct Calibrating : ::testing::Test {
    EmulatedInstrument instrument{instant_emulator()};
    RealMeasurer measurer{instrument.tap.path()};

    // Starts from quick_emulator and sets time_scale to 0 and the load to open with value 0; it is
    // static so tests that do not use the fixture can build the same emulator.
    static instrument_emulator::EmulatorOptions instant_emulator() {
        auto options = quick_emulator();
        options.time_scale = 0;
        options.load = {instrument_emulator::LoadKind::open, 0};
        return options;
    }

    // Each test starts from the default table and the 100000/1.0/0.5/512 settings, read back once
    // as a client would; the tap is cleared last so a test sees only the frames its own call
    // sends.
    void SetUp() override {
        measurer.set_coefficients(initialize_coefficients());
        measurer.set_settings(settings_for(100000, 1.0, 0.5, 512));
        measurer.get_settings();
        instrument.tap.clear();
    }

    // Copies one row out of the table the measurer holds now, so it reflects what calibrate
    // stored.
    Coefficients row(std::size_t index) { return measurer.get_coefficients()->at(index); }
};

}  // namespace

// Both close types must send the same sequence: the write of 3 to register 0x01, then reads of
// 0x02, 0x90 and 0x91; the exact match also means no frame to 0x61 goes out.
TEST_F(Calibrating, CloseTypesTakeTheInstrumentsComponentsIntoTheRowAndSaveNothing) {
    // The arguments are frequency, amplitude in tenths (1.0 V gives 10), limit mode 2000 and sense
    // mode 1000, the same values the fixture's settings wrote.
    const auto expected = instrument_emulator::calibration_components(100000, 10, 2000, 1000);
    for (const int type : {FAST_CLOSE_CALIBRATE, FAST_CLOSE_CALIBRATE_AND_SAVE}) {
        SCOPED_TRACE(type);
        // Each type restarts from a fresh default table and an empty tap, so the second pass
        // cannot pass on the first pass's results.
        measurer.set_coefficients(initialize_coefficients());
        instrument.tap.clear();
        measurer.calibrate(type);
        EXPECT_EQ(to_text(instrument.tap.requests()),
                  to_text(std::vector<Frame>{set_frame(0x01, 3), get_frame(0x02), get_frame(0x90),
                                             get_frame(0x91)}))
            << "the components are read once the instrument's calibration is done";
        EXPECT_EQ(row(ROW_100KHZ_1V_05MA).calibration_voltage, expected.voltage);
        EXPECT_EQ(row(ROW_100KHZ_1V_05MA).calibration_current, expected.current);
    }
}

TEST_F(Calibrating, FastOpenSearchesTheZeroLevelAppliesAndStoresTheOffset) {
    measurer.calibrate(FAST_OPEN_CALIBRATE);
    const auto frames = instrument.tap.requests();
    const auto offsets = generator_offsets_written(frames);
    // At least three codes are expected: the start, the first step, and the found code written
    // once more when it is applied.
    ASSERT_GE(offsets.size(), 3u);
    // 32767 is the start offset, the same value a default OffsetSearch holds in the processing
    // tests.
    EXPECT_EQ(offsets[0], 32767u);
    EXPECT_EQ(offsets[1], 28767u)
        << "the zero level starts above 0 V and the code goes down by 4000";
    EXPECT_EQ(offsets.back(), offsets[offsets.size() - 2]) << "the offset found is applied";
    // generator_zero_code(10) is the emulator's zero for amplitude code 10; the search only has to
    // land within OFFSET_TOLERANCE_CODES, 100 codes, of it.
    const auto found = static_cast<int>(offsets.back());
    EXPECT_LE(std::abs(found - instrument_emulator::generator_zero_code(10)),
              OFFSET_TOLERANCE_CODES);
    // The plain open type stores the result only in the table in memory; the check below confirms
    // that no kind-0x53 request reaches register 0x61.
    EXPECT_EQ(row(ROW_100KHZ_1V_05MA).generator_offset_compensation, found);
    EXPECT_TRUE(eeprom_writes(frames).empty());

    // The last raw measurement of the search is the stored curve, unsmoothed.
    const auto raw = readouts(instrument.tap.replies());
    const auto curve = measurer.get_measurement();
    ASSERT_EQ(curve.voltage.size(), 512u);
    // The curve must equal the last 512 raw values element for element, although at 100 kHz a
    // measurement normally smooths with kernel 5.
    EXPECT_EQ(curve.voltage, std::vector<double>(raw.voltage.end() - 512, raw.voltage.end()));
}

TEST_F(Calibrating, FastOpenAndSaveWritesExactlyTheRecordOfTheCurrentSettings) {
    measurer.calibrate(FAST_OPEN_CALIBRATE_AND_SAVE);
    const auto found = row(ROW_100KHZ_1V_05MA).generator_offset_compensation;
    // Each row owns 8 EEPROM addresses from 1970 on, so row 252 starts at 1970 + 8 * 252 = 3986;
    // only the first six are written.
    const std::uint32_t base = 1970 + 8 * ROW_100KHZ_1V_05MA;
    const auto offset = static_cast<std::uint32_t>(found);
    // Each write puts the address in the upper 16 bits and one byte in the low bits, high byte of
    // the offset first: an offset of 28767 (0x705F) would give 0x70 at 3986 and 0x5F at 3987,
    // followed by four zero bytes.
    const std::vector<Frame> expected{
        set_frame(0x61, (base + 0) << 16 | offset >> 8),
        set_frame(0x61, (base + 1) << 16 | (offset & 0xFF)),
        set_frame(0x61, (base + 2) << 16 | 0),
        set_frame(0x61, (base + 3) << 16 | 0),
        set_frame(0x61, (base + 4) << 16 | 0),
        set_frame(0x61, (base + 5) << 16 | 0),
    };
    EXPECT_EQ(to_text(eeprom_writes(instrument.tap.requests())), to_text(expected));
}

// Type 7 matches no calibration type: the measurer logs the type once, sends nothing, and throws
// nothing, since a throw would fail the test.
TEST_F(Calibrating, UndefinedTypeIsOnlyLogged) {
    CapturedLog log;
    measurer.calibrate(7);
    EXPECT_EQ(log.count("measurer_real.calibrate: Calibration type is undefined: 7"), 1u)
        << log.text();
    EXPECT_TRUE(instrument.tap.requests().empty());
}

// Default emulator options and no set_coefficients call: the close calibration must throw, but
// only after its first request, the write of 3 to 0x01, and before any kind-0x47 request to 0x90.
TEST(RealMeasurerCalibration, WithoutTableCloseTypeFailsAfterTheInstrumentCalibrated) {
    EmulatedInstrument instrument;
    RealMeasurer measurer(instrument.tap.path());
    EXPECT_ANY_THROW(measurer.calibrate(FAST_CLOSE_CALIBRATE));
    const auto requests = instrument.tap.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(to_text(requests.front()), to_text(set_frame(0x01, 3)));
    EXPECT_EQ(count_frames(requests, 0x47, 0x90), 0u);
}

// The row's current sensor offset is a client's number that never reaches the instrument
// (0 is written): every row is still set and calibrated, none waiting for an offset that
// cannot read back.
TEST(RealMeasurerCalibration, FullCloseCompletesOverAClientTableWithCurrentSensorOffsets) {
    EmulatedInstrument instrument(Calibrating::instant_emulator());
    std::ostringstream progress;
    RealMeasurer measurer(instrument.tap.path(), {}, progress);
    auto table = initialize_coefficients();
    // The offsets cycle from -3 to 3 with the row index: row 0 gets -3, row 3 gets 0 and row 6
    // gets 3, so most rows hold a non-zero offset.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i].current_sensor_offset_compensation = static_cast<int>(i % 7) - 3;
    measurer.set_coefficients(table);
    measurer.set_settings(settings_for(100000, 1.0, 0.5, 512));
    measurer.get_settings();
    instrument.tap.clear();

    ASSERT_NO_THROW(measurer.calibrate(FULL_CLOSE_CALIBRATE));
    EXPECT_NE(progress.str().find("Progress of calibration with short circuited probes: 380/380"),
              std::string::npos);
    const auto requests = instrument.tap.requests();
    EXPECT_EQ(count_frames(requests, 0x53, 0x01), 380u) << "one instrument calibration a row";
    EXPECT_EQ(count_frames(requests, 0x53, 0x18), 381u) << "each row and the restore set once";
    // Every 0x18 write, for the rows and for the restore, must carry 0, whatever offset the row
    // holds.
    for (const auto& f : requests) {
        if (kind(f) == 0x53 && register_of(f) == 0x18) {
            EXPECT_EQ(data_of(f), 0u);
        }
    }
    const auto calibrated = *measurer.get_coefficients();
    // Spot checks at the first row, the fixture's row and the last row; the amplitude is rebuilt
    // as max_voltage * 10 + 0.5, truncated, so 1.0 V gives 10.
    for (const std::size_t i : {std::size_t{0}, std::size_t{252}, std::size_t{379}}) {
        const auto expected = instrument_emulator::calibration_components(
            static_cast<std::uint32_t>(calibrated[i].probe_signal_frequency),
            static_cast<std::uint32_t>(calibrated[i].max_voltage * 10 + 0.5),
            static_cast<std::uint32_t>(calibrated[i].limit_mode),
            static_cast<std::uint32_t>(calibrated[i].sense_mode));
        EXPECT_EQ(calibrated[i].calibration_voltage, expected.voltage) << "row " << i;
        EXPECT_EQ(calibrated[i].calibration_current, expected.current) << "row " << i;
        // The client's offset stays unchanged in the table, although it was never sent.
        EXPECT_EQ(calibrated[i].current_sensor_offset_compensation,
                  table[i].current_sensor_offset_compensation);
    }
}

TEST(RealMeasurerCalibration, FullOpenCalibratesEveryRowSavesTheTableAndRestoresTheSettings) {
    TemporaryDirectory directory;
    auto options = Calibrating::instant_emulator();
    // A file-backed EEPROM lets a second measurer on the same emulator read back what this
    // calibration saved.
    options.eeprom_path = (directory / "eeprom.bin").string();
    instrument_emulator::Emulator emulator(options);
    std::ostringstream progress;
    RealMeasurer measurer(emulator.device_path(), {}, progress);
    // Loading the table first means the full calibration has a table to walk row by row.
    ASSERT_TRUE(measurer.get_coefficients());
    measurer.set_settings(settings_for(100000, 1.0, 0.5, 512));
    measurer.get_settings();

    measurer.calibrate(FULL_OPEN_CALIBRATE);
    const auto console = progress.str();

    // Every line is "name: count/380", the count going up by one within each name.
    std::istringstream lines(console);
    std::string line;
    std::vector<std::string> calibration_lines, saving_lines;
    const std::string calibrating = "Progress of calibration with open probes: ";
    const std::string saving = "Progress of saving calibration coefficients to EEPROM: ";
    while (std::getline(lines, line)) {
        // A line that does not start with the calibration name goes to the saving group; the
        // ASSERT below then rejects it if it does not carry the saving name either.
        auto& group = line.rfind(calibrating, 0) == 0 ? calibration_lines : saving_lines;
        const auto& name = &group == &calibration_lines ? calibrating : saving;
        ASSERT_EQ(line.rfind(name, 0), 0u) << line;
        // The count must be one more than the lines already in the group, so within each name the
        // lines run 1/380, 2/380 and so on, with no gap or repeat.
        EXPECT_EQ(line.substr(name.size()), std::to_string(group.size() + 1) + "/380");
        group.push_back(line);
    }
    ASSERT_EQ(calibration_lines.size(), 380u);
    ASSERT_EQ(saving_lines.size(), 380u);
    EXPECT_EQ(calibration_lines.front(), "Progress of calibration with open probes: 1/380");
    EXPECT_EQ(saving_lines.back(),
              "Progress of saving calibration coefficients to EEPROM: 380/380");
    // Every calibration line comes before the first saving line, so saving starts only after every
    // row has been calibrated.
    EXPECT_LT(console.find("Progress of calibration with open probes: 380/380"),
              console.find("Progress of saving calibration coefficients to EEPROM: 1/380"));

    const auto table = *measurer.get_coefficients();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Same rounding as above; 12 MHz rows get COARSE_OFFSET_TOLERANCE_CODES, all others 100
        // codes.
        const auto amplitude_tenths = static_cast<std::uint32_t>(table[i].max_voltage * 10 + 0.5);
        EXPECT_LE(std::abs(table[i].generator_offset_compensation -
                           instrument_emulator::generator_zero_code(amplitude_tenths)),
                  table[i].probe_signal_frequency == 12000000 ? COARSE_OFFSET_TOLERANCE_CODES
                                                              : OFFSET_TOLERANCE_CODES)
            << "row " << i;
    }
    // After the sweep the settings read back are the fixture's again, not those of the last row
    // calibrated.
    const auto settings = measurer.get_settings();
    EXPECT_EQ(settings.probe_signal_frequency, 100000);
    EXPECT_EQ(settings.max_voltage, 1.0);
    EXPECT_EQ(settings.max_current, 0.5);

    // The EEPROM now holds the offsets found: a new measurer loads them.
    RealMeasurer reloaded(emulator.device_path());
    const auto stored = reloaded.get_coefficients();
    ASSERT_TRUE(stored);
    // Each reloaded offset must equal the calibrated one exactly, which shows all 380 rows went
    // through the EEPROM intact.
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ((*stored)[i].generator_offset_compensation,
                  table[i].generator_offset_compensation)
            << i;
}
