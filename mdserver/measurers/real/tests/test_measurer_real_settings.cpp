// The real measurer against the emulated instrument: settings written register by register,
// read back and checked, and the coefficient table loaded from the instrument's EEPROM.
#include <gtest/gtest.h>

#include "mdserver/md_measurer_lib/failures.hpp"
#include "mdserver/tests/support/emulated_instrument.hpp"

using namespace mdserver;
using namespace real_measurer_testing;

namespace {

// One set_settings call and what it must write: the delay, thinning, averaging, sense and limit
// codes, the table row it selects, and the sampling frequency read back.
struct WriteCase {
    double frequency, voltage, current;
    int n_points;
    std::uint32_t delay, thinning, averaging, sense, limit;
    std::size_t row;
    double desc_frequency;
};

// The reads of get_settings: at 12 MHz the client's number of points is not asked for.
std::vector<Frame> read_back_frames(bool twelve_megahertz) {
    std::vector<Frame> frames{get_frame(0x11), get_frame(0x12)};
    // Register 0x22 is read twice, except at 12 MHz, where only the later read remains.
    if (!twelve_megahertz) frames.push_back(get_frame(0x22));
    for (const std::uint8_t reg : {0x22, 0x13, 0x14, 0x27, 0x24, 0x16, 0x18, 0x90, 0x91})
        frames.push_back(get_frame(reg));
    return frames;
}

using SetSettings = MeasurerOnInstrument;

}  // namespace

TEST_F(SetSettings, WritesEveryParameterInOrderAndReadsThemBack) {
    // The cases cover the first, the fixture's and the last rows (0, 252 and 379); the delays and
    // factors match the sampling-table rows in the processing tests.
    const WriteCase cases[] = {
        {1, 1.0, 0.5, 100, 1300000, 62, 8160, 1000, 2000, 0, 197},
        {100000, 1.0, 0.5, 1000, 65000, 1, 7, 1000, 2000, 252, 14285714},
        {12000000, 2.0, 10.0, 512, 30000, 1, 1, 100, 200, 379, 100000000},
    };
    // The expected writes use marked_table's rows, so the values sent to 0x16, 0x90 and 0x91 show
    // which row the measurer picked.
    const auto table = marked_table();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        instrument.tap.clear();
        measurer.set_settings(settings_for(c.frequency, c.voltage, c.current, c.n_points));

        const auto& row = table[c.row];
        // The order is fixed: the delay to 0x30 first, then the frequency, the amplitude in tenths
        // (1.0 V gives 10), the points, both factors, the sense and limit modes, the row's offset,
        // 0 to 0x18 and the row's two components; the read-back follows in the same call.
        std::vector<Frame> expected{
            set_frame(0x30, c.delay),
            set_frame(0x11, static_cast<std::uint32_t>(c.frequency)),
            set_frame(0x12, static_cast<std::uint32_t>(c.voltage * 10)),
            set_frame(0x22, static_cast<std::uint32_t>(c.n_points)),
            set_frame(0x27, c.thinning),
            set_frame(0x24, c.averaging),
            set_frame(0x13, c.sense),
            set_frame(0x14, c.limit),
            set_frame(0x16, static_cast<std::uint32_t>(row.generator_offset_compensation)),
            set_frame(0x18, 0),
            set_frame(0x90, static_cast<std::uint32_t>(row.calibration_voltage)),
            set_frame(0x91, static_cast<std::uint32_t>(row.calibration_current)),
        };
        const auto reads = read_back_frames(c.frequency == 12000000);
        expected.insert(expected.end(), reads.begin(), reads.end());
        EXPECT_EQ(to_text(instrument.tap.requests()), to_text(expected));

        const auto settings = measurer.get_settings();
        EXPECT_EQ(settings.probe_signal_frequency, c.frequency);
        EXPECT_EQ(settings.max_voltage, c.voltage);
        EXPECT_EQ(settings.max_current, c.current);
        EXPECT_EQ(settings.desc_frequency, c.desc_frequency);
        // At 12 MHz n_points reads as 25, whatever was asked (512 here).
        EXPECT_EQ(settings.n_points, c.frequency == 12000000 ? 25 : c.n_points);
    }
}

// 200 Hz is in no table, so set_settings throws LookupFailure before a single frame goes out.
TEST_F(SetSettings, UnsupportedFrequencyFailsBeforeAnythingIsWritten) {
    EXPECT_THROW(measurer.set_settings(settings_for(200, 1.0, 0.5, 100)),
                 md_measurer_lib::LookupFailure);
    EXPECT_TRUE(instrument.tap.requests().empty());
}

TEST_F(SetSettings, ReadBackThatNeverMatchesFailsAfterFiveAttemptsNamingTheFields) {
    struct Case {
        const char* what;
        Settings settings;
        std::string mismatched;
        std::size_t frames_per_attempt;
    };
    // Sense 100 and limit 1000 first, so that a refused sense write leaves both different.
    measurer.set_settings(settings_for(100000, 1.0, 1.0, 512));
    // frames_per_attempt counts writes plus read-back reads: 11 + 12 in the refused case and 12 +
    // 12 in the amplitude case, and both run five attempts.
    const Case cases[] = {
        {"refused sense resistor", settings_for(100000, 1.0, 0.5, 512),
         "current_sense_mode, current_limit_mode", 11 + 12},
        {"amplitude with two decimals", settings_for(100000, 1.55, 0.5, 512), "max_voltage",
         12 + 12},
    };
    CapturedLog log;
    // The refusal stays on through the first case and is cleared just before the second.
    instrument.control("fault refuse 13");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.settings.max_voltage == 1.55) instrument.control("fault none");
        instrument.tap.clear();
        try {
            measurer.set_settings(c.settings);
            ADD_FAILURE() << "settings the instrument does not hold were taken as applied";
        } catch (const RuntimeFailure& failure) {
            // The message lists every mismatched field; 1.55 V can never match, because the
            // amplitude is written as 1.55 * 10 truncated to 15, which reads back as 1.5.
            EXPECT_EQ(std::string(failure.what()),
                      "Settings were not applied after 5 attempts, mismatched: " + c.mismatched);
        }
        EXPECT_EQ(instrument.tap.requests().size(), 5 * c.frames_per_attempt);
    }
    // The refused sense write is logged once an attempt, five times, and the final failure once a
    // case, twice.
    EXPECT_EQ(
        log.count(
            "Current sensor mode cannot be set: Command 53.13. Device didn’t accept the data."),
        5u);
    EXPECT_EQ(log.count("Settings were not applied after 5 attempts"), 2u);
}

// A client's table may hold a current sensor offset; 0 is written all the same, and 0 is
// what the check expects back.
TEST_F(SetSettings, RowWithACurrentSensorOffsetIsAppliedAtTheFirstAttempt) {
    auto table = marked_table();
    table[253].current_sensor_offset_compensation = 7;
    measurer.set_coefficients(table);
    EXPECT_NO_THROW(measurer.set_settings(settings_for(100000, 1.0, 1.0, 512)));
    const auto frames = instrument.tap.requests();
    // Twelve writes and twelve reads make a single attempt: the check expected 0 back, not the
    // row's 7.
    EXPECT_EQ(frames.size(), 12u + 12u);
    EXPECT_EQ(to_text(frames[9]), to_text(set_frame(0x18, 0)));
    EXPECT_EQ(measurer.device_settings().current_sensor_offset_compensation, 0);
}

TEST_F(SetSettings, RefusedWriteEndsAtOnceWithTheInstrumentsFailure) {
    instrument.control("fault refuse 11");
    EXPECT_THROW(measurer.set_settings(settings_for(100000, 1.0, 0.5, 512)), RuntimeFailure);
    // Only two frames go out, the write before the refused one and the refused one; there is no
    // retry and no read-back.
    EXPECT_EQ(instrument.tap.requests().size(), 2u);
}

TEST_F(SetSettings, TargetAndReadBackAreLoggedAtDebugLevel) {
    CapturedLog log(/*debug=*/true);
    measurer.set_settings(settings_for(100000, 1.0, 0.5, 1000));
    // Target and read-back give the same line when the check passes; the last field shows four
    // numbers taken from the row.
    const std::string values =
        "current_sense_mode = 1000, limit_sense_mode = 2000, probe_freq = 100000.0, voltage = 1.0, "
        "num_points = 1000, thinning_factor = 1, averaging_factor = 7, calibration_coefficients = "
        "(30252, 0, 252, 756)";
    EXPECT_EQ(log.count("measurer_real._check_settings_writing: Target settings: " + values), 1u)
        << log.text();
    EXPECT_EQ(log.count("measurer_real._check_settings_writing: Real settings: " + values), 1u)
        << log.text();
}

TEST_F(SetSettings, CombinationOutsideTheTableUsesRowZero) {
    const auto row0 = marked_table()[0];
    // 3.3 V with 5.0 matches no row, so row 0's modes and offset are written; the instrument holds
    // what was written, so the check still passes at once.
    measurer.set_settings(settings_for(100000, 3.3, 5.0, 512));
    const auto frames = instrument.tap.requests();
    EXPECT_EQ(to_text(frames[6]), to_text(set_frame(0x13, 1000)));
    EXPECT_EQ(to_text(frames[7]), to_text(set_frame(0x14, 2000)));
    EXPECT_EQ(
        to_text(frames[8]),
        to_text(set_frame(0x16, static_cast<std::uint32_t>(row0.generator_offset_compensation))));
    EXPECT_EQ(frames.size(), 24u) << "the check passed on the first attempt";
    // The read-back looks the settings up by frequency, amplitude and limit code 2000, and that
    // triple names no row, so it throws.
    try {
        measurer.get_settings();
        ADD_FAILURE() << "3.3 V has no current range";
    } catch (const md_measurer_lib::ArgumentFailure& failure) {
        EXPECT_STREQ(failure.what(),
                     "Frequency, max_voltage or limit resistor not correct: 100000, 3.3, 2000");
    }

    // Only the current range is missing: the row with the limiting resistor 2000 answers.
    measurer.set_settings(settings_for(100000, 1.0, 2.0, 512));
    // Asked for 2.0, the read-back reports 0.5, the current of the row that limit 2000 finds at
    // 1.0 V.
    EXPECT_EQ(measurer.get_settings().max_current, 0.5);
}

TEST_F(SetSettings, ClientPointsFollowTheStoredCurve) {
    Settings request = settings_for(100000, 1.0, 0.5, 1000);
    // The requested n_charge_points is not taken; the read-back below gives 512.
    request.n_charge_points = 100;
    measurer.set_settings(request);
    // A new measurer stores 10000 values, so the instrument's 1000 count.
    EXPECT_EQ(measurer.get_settings().n_points, 1000);
    EXPECT_EQ(measurer.get_settings().n_charge_points, 512);

    RealMeasurer fresh(instrument.tap.path());
    fresh.set_coefficients(marked_table());
    EXPECT_EQ(fresh.get_measurement().voltage.size(), 512u);  // default record: 512 points
    EXPECT_EQ(fresh.get_settings().n_points, 512);
    fresh.measure();
    // After one measure, n_points follows the curve just stored: 1000, the count the instrument
    // still holds from the other measurer's settings, although fresh never set any.
    EXPECT_EQ(fresh.get_settings().n_points, 1000);

    // A shorter curve read out, then a longer one asked for: the curve measured next is
    // handed out whole, even before the next read-back.
    measurer.set_settings(settings_for(100000, 1.0, 0.5, 200));
    measurer.measure();
    EXPECT_EQ(measurer.get_measurement().voltage.size(), 200u);
    measurer.set_settings(settings_for(100000, 1.0, 0.5, 1000));
    measurer.measure();
    EXPECT_EQ(measurer.get_measurement().voltage.size(), 1000u);
}

TEST_F(SetSettings, TwelveMegahertzReportsTwentyFivePointsWithoutAsking) {
    measurer.set_settings(settings_for(12000000, 1.0, 0.5, 700));
    instrument.tap.clear();
    EXPECT_EQ(measurer.get_settings().n_points, 25);
    // One kind-0x47 read of 0x22 goes out, yet n_points reports 25, while device_settings keeps
    // the 700 that was asked for.
    EXPECT_EQ(count_frames(instrument.tap.requests(), 0x47, 0x22), 1u);
    EXPECT_EQ(measurer.device_settings().n_points, 700);
}

// Manual writes 0x00010000 and Auto writes 0x00010001 to register 0x04, in that order.
TEST_F(SetSettings, GeneratorModeFollowsTheTriggerMode) {
    measurer.set_measurement_mode("Manual");
    measurer.set_measurement_mode("Auto");
    EXPECT_EQ(
        to_text(instrument.tap.requests()),
        to_text(std::vector<Frame>{set_frame(0x04, 0x00010000), set_frame(0x04, 0x00010001)}));
}

TEST(RealMeasurerWithoutInstrument, PortThatDoesNotOpenIsLoggedAndFailsLaterAsNoRuntimeFailure) {
    CapturedLog log;
    // The constructor does not throw on a port that cannot open: it logs the failure, and the
    // calls that need the port throw PortFailure later.
    RealMeasurer measurer("/dev/asa-no-such-port");
    EXPECT_EQ(
        log.count("measurer_real.RealMeasurer: Failed to open COM-port /dev/asa-no-such-port: "),
        1u)
        << log.text();
    EXPECT_THROW(measurer.get_settings(), md_measurer_lib::PortFailure);
    EXPECT_THROW(measurer.measure(), md_measurer_lib::PortFailure);
    // The table is the default one, built without the instrument.
    const auto table = measurer.get_coefficients();
    ASSERT_TRUE(table);
    EXPECT_EQ(*table, initialize_coefficients());
    EXPECT_TRUE(measurer.has_coefficients());
}

// Building an Emulator inside a block writes a fresh EEPROM file, which is then patched on disk
// before the instrument under test opens it.
TEST(RealMeasurerTable, LoadedFromTheEepromWithComponentsHeldWithinLimits) {
    TemporaryDirectory directory;
    const auto eeprom = directory / "eeprom.bin";
    { instrument_emulator::Emulator factory(quick_emulator(eeprom.string())); }
    // Mode 0: offset 1000, current -200, voltage 100; mode 252: 65535, 3000, -5.
    patch_eeprom_file(eeprom, 1970, {0x03, 0xE8, 0xFF, 0x38, 0x00, 0x64});
    patch_eeprom_file(eeprom, 1970 + 8 * 252, {0xFF, 0xFF, 0x0B, 0xB8, 0xFF, 0xFB});

    EmulatedInstrument instrument(quick_emulator(eeprom.string()));
    RealMeasurer measurer(instrument.tap.path());
    // The table loads on first use: has_coefficients is false before the first get_coefficients
    // call and true after it.
    EXPECT_FALSE(measurer.has_coefficients());
    const auto table = measurer.get_coefficients();
    ASSERT_TRUE(table);
    EXPECT_TRUE(measurer.has_coefficients());
    ASSERT_EQ(table->size(), 380u);
    EXPECT_EQ((*table)[0].generator_offset_compensation, 1000);
    // Components are held within limits: current -200 becomes 0, current 3000 becomes 2047 and
    // voltage -5 becomes 0, while voltage 100 and offset 65535 pass unchanged.
    EXPECT_EQ((*table)[0].calibration_current, 0);
    EXPECT_EQ((*table)[0].calibration_voltage, 100);
    EXPECT_EQ((*table)[252].generator_offset_compensation, 65535);
    EXPECT_EQ((*table)[252].calibration_current, 2047);
    EXPECT_EQ((*table)[252].calibration_voltage, 0);
    EXPECT_EQ((*table)[252].current_sensor_offset_compensation, 0);
    // Six reads a row over 380 rows, 2280 in all, one for each of the six bytes a row is saved as.
    EXPECT_EQ(count_frames(instrument.tap.requests(), 0x47, 0x61), 6u * 380);

    instrument.tap.clear();
    EXPECT_EQ(measurer.get_coefficients(), table);
    EXPECT_TRUE(instrument.tap.requests().empty()) << "a loaded table is kept";
}

TEST(RealMeasurerTable, WordThatIsNoByteLeavesTheTableAbsentAndIsTriedAgain) {
    TemporaryDirectory directory;
    const auto eeprom = directory / "eeprom.bin";
    { instrument_emulator::Emulator factory(quick_emulator(eeprom.string())); }
    // Writes 0x0100, a value wider than one byte, at byte 2 of row 5's record.
    patch_eeprom_file(eeprom, 1970 + 8 * 5 + 2, {0x0100});

    EmulatedInstrument instrument(quick_emulator(eeprom.string()));
    RealMeasurer measurer(instrument.tap.path());
    CapturedLog log;
    // The bad word makes loading fail: nothing is returned, and the failure is logged once.
    EXPECT_FALSE(measurer.get_coefficients());
    EXPECT_FALSE(measurer.has_coefficients());
    EXPECT_EQ(
        log.count("measurer_real.get_coefficients: Coefficients of measurer has not been read: "),
        1u)
        << log.text();
    // Rows 0 to 4, then row 5 up to its bad word at the latest.
    const auto first_reads = count_frames(instrument.tap.requests(), 0x47, 0x61);
    EXPECT_GE(first_reads, 6u * 5 + 3);
    EXPECT_LE(first_reads, 6u * 6);

    instrument.tap.clear();
    EXPECT_FALSE(measurer.get_coefficients());
    // A second call reads again from the start and costs as many reads as the first, so a failed
    // load is not kept.
    EXPECT_EQ(count_frames(instrument.tap.requests(), 0x47, 0x61), first_reads);
}
