// The mode table and the calibration records in the instrument's EEPROM, against an
// instrument on a pseudo-terminal that keeps EEPROM words.
#include <cmath>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "mdserver/md_measurer_lib/md_measurer_lib.hpp"
#include "mdserver/tests/support/pty_peer.hpp"

namespace md_measurer_lib {
namespace {

using testing::Frame;
using testing::PtyPeer;

TEST(ModeTable, IdsFollowFrequencyThenAmplitudeAndCurrent) {
    const struct {
        std::int64_t f;
        double v, i;
        int id;
    } cases[] = {{1, 1.0, 0.5, 0},          {12000000, 2.0, 10.0, 379}, {1500000, 1.5, 5.0, 312},
                 {5, 1.0, 0.5, 28},         {1, 10.0, 90.0, 27},        {3000000, 1.0, 0.5, 336},
                 {3000000, 6.7, 10.0, 356}, {6000000, 3.0, 15.0, 369},  {12000000, 1.0, 0.5, 370}};
    // IDs run by frequency first, then by amplitude and current. At 1 Hz the pairs take 0 to 27,
    // so 5 Hz begins at 28, and 12 MHz ends at 379, the last ID.
    for (const auto& c : cases)
        EXPECT_EQ(get_mode_id(c.f, c.v, c.i), c.id) << c.f << " " << c.v << " " << c.i;
    // 1.9 Hz is cut to 1 Hz before the lookup and so finds ID 0.
    EXPECT_EQ(get_mode_id(1.9, 1, 0.5), 0);  // the frequency is truncated
    EXPECT_EQ(get_params_for_mode_id(7), (ModeParams{1, 2.0, 2.0}));
    EXPECT_EQ(get_params_for_mode_id(379), (ModeParams{12000000, 2.0, 10.0}));
}

TEST(ModeTable, EveryModeRoundTripsAndTheIdsAreDense) {
    ASSERT_EQ(mode_table().size(), static_cast<std::size_t>(MODES_COUNT));
    // Taking every ID from 0 to MODES_COUNT − 1 and back through get_mode_id shows the IDs have no
    // gaps and no two modes share parameters.
    for (int id = 0; id < MODES_COUNT; ++id) {
        const auto p = get_params_for_mode_id(id);
        EXPECT_EQ(get_mode_id(p.frequency_hz, p.voltage_v, p.current_ma), id);
    }
    EXPECT_EQ(mode_id_dict().size(), static_cast<std::size_t>(MODES_COUNT));
}

TEST(ModeTable, UnknownModesFail) {
    try {
        // 1.5 V at 1.5 MHz exists only with 5.0, so 0.5 finds no ID; the message prints the
        // parameters as they were passed.
        get_mode_id(1500000, 1.5, 0.5);
        ADD_FAILURE() << "found";
    } catch (const LookupFailure& e) {
        EXPECT_STREQ(e.what(), "There is no mode ID for params f = 1500000, V = 1.5, I = 0.5");
    }
    EXPECT_THROW(get_mode_id(3000000, 7.5, 25.0), LookupFailure);  // 7.5 V is not offered at 3 MHz
    EXPECT_THROW(get_mode_id(12000000, 2.5, 25.0), LookupFailure);
    // NaN matches no frequency, so the lookup fails rather than picking a mode.
    EXPECT_THROW(get_mode_id(std::nan(""), 1.0, 0.5), LookupFailure);
    // IDs below 0 or above 379 raise ArgumentFailure, not LookupFailure.
    for (const std::int64_t id : {-1, 380, 500})
        EXPECT_THROW(get_params_for_mode_id(id), ArgumentFailure) << id;
    try {
        get_params_for_mode_id(500);
    } catch (const ArgumentFailure& e) {
        EXPECT_STREQ(e.what(), "There is no mode with ID 500");
    }
}

// Keeps EEPROM words and answers the word commands 47 61 and 53 61; refuses to write the
// word at refused_address.
class EepromInstrument {
public:
    // The peer calls answer on this object for each request it receives.
    EepromInstrument() : peer_([this](const Frame& r, PtyPeer& p) { answer(r, p); }) {}

    const std::string& device() const { return peer_.device(); }
    void set(std::int64_t address, std::uint16_t word) {
        std::lock_guard lock(mutex_);
        words_[address] = word;
    }
    std::uint16_t word(std::int64_t address) {
        std::lock_guard lock(mutex_);
        // map's operator[] inserts a zero word for an address never set, so unwritten EEPROM reads
        // as 0.
        return words_[address];
    }
    void refuse(std::int64_t address) {
        std::lock_guard lock(mutex_);
        refused_address_ = address;
    }
    // (address, 'r' or 'w') of every word command, in order.
    std::vector<std::pair<std::int64_t, char>> accesses() {
        std::lock_guard lock(mutex_);
        return accesses_;
    }
    void clear_accesses() {
        std::lock_guard lock(mutex_);
        accesses_.clear();
    }

private:
    void answer(const Frame& request, PtyPeer& peer) {
        // Request bytes 2 and 3 hold the big-endian word address and bytes 4 and 5 hold the value.
        // The reply's data field starts as a copy of these four bytes.
        const std::int64_t address = request[2] << 8 | request[3];
        const std::uint16_t value = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
        Frame data(request.begin() + 2, request.begin() + 6);
        {
            std::lock_guard lock(mutex_);
            // A first byte of 0x47 is a read, and the stored word replaces the value bytes; any
            // other first byte is handled as a write.
            if (request[0] == 0x47) {
                accesses_.emplace_back(address, 'r');
                data[2] = static_cast<std::uint8_t>(words_[address] >> 8);
                data[3] = static_cast<std::uint8_t>(words_[address]);
            } else {
                accesses_.emplace_back(address, 'w');
                // For the refused address, the echoed value's lowest bit is flipped and nothing is
                // stored, so the host gets back data that differs from what it sent.
                if (address == refused_address_)
                    data[3] ^= 1;
                else
                    words_[address] = value;
            }
        }
        peer.write(testing::reply_to(request, data));
    }

    // Guards words_, refused_address_ and accesses_ between the answering handler and the test's
    // own calls.
    std::mutex mutex_;
    std::map<std::int64_t, std::uint16_t> words_;
    std::int64_t refused_address_ = -1;
    std::vector<std::pair<std::int64_t, char>> accesses_;
    // peer_ is declared last, so it is constructed after, and destroyed before, the state its
    // handler touches.
    PtyPeer peer_;
};

class Storage : public ::testing::Test {
protected:
    EepromInstrument eeprom;
    // eeprom is declared first, so its device exists when m opens it; m waits at most 0.3 s for a
    // response.
    ASAMeasurer m{eeprom.device(), BAUDRATE, 0.3};

    // Builds the access list expected for count consecutive addresses from first, all of one kind.
    static std::vector<std::pair<std::int64_t, char>> run(std::int64_t first, std::int64_t count,
                                                          char kind) {
        std::vector<std::pair<std::int64_t, char>> expected;
        for (std::int64_t a = first; a < first + count; ++a) expected.emplace_back(a, kind);
        return expected;
    }
};

TEST_F(Storage, RecordsAreReadFromTheirSixWordsInAddressOrder) {
    // Each word holds one byte of the record, high byte first: 03 E8 gives the unsigned offset
    // 1000, FF 38 gives the signed −200 and 00 64 gives 100.
    const std::uint16_t words[] = {0x03, 0xE8, 0xFF, 0x38, 0x00, 0x64};
    for (int i = 0; i < 6; ++i) eeprom.set(1970 + i, words[i]);
    // Mode (1 Hz, 1.0 V, 0.5) is ID 0, whose record starts at word 1970.
    EXPECT_EQ(m.read_calibration_coefficients(1, 1.0, 0.5),
              (MDCalibrationCoefficientsSet{1000, -200, 100}));
    EXPECT_EQ(eeprom.accesses(), run(1970, 6, 'r'));

    eeprom.clear_accesses();
    // ID 379's record starts at 5002, which is 3032 = 379 × 8 words after ID 0's.
    m.read_calibration_coefficients(12000000, 2.0, 10.0);
    EXPECT_EQ(eeprom.accesses(), run(5002, 6, 'r'));
}

TEST_F(Storage, RecordsAreWrittenByteByByteAndReadBack) {
    // This mode is ID 312. −1 is stored as FF FF and 0 as 00 00, one byte per word, in the same
    // order the fields are read.
    m.write_calibration_coefficients(1500000, 1.5, 5.0, {1000, -1, 0});
    const auto a = calibration_record_address(312);
    EXPECT_EQ(eeprom.accesses(), run(a, 6, 'w'));
    const std::uint16_t expected[] = {0x03, 0xE8, 0xFF, 0xFF, 0x00, 0x00};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(eeprom.word(a + i), expected[i]) << i;

    // Each field's range limits survive a write and read unchanged.
    const MDCalibrationCoefficientsSet extremes{65535, -32768, 32767};
    m.write_calibration_coefficients(10, 10.0, 90.0, extremes);
    EXPECT_EQ(m.read_calibration_coefficients(10, 10.0, 90.0), extremes);
}

TEST_F(Storage, FieldsOutOfRangeFailBeforeAnyWrite) {
    const struct {
        MDCalibrationCoefficientsSet coeffs;
        const char* message;
    } cases[] = {
        {{70000, 0, 0},
         "generator_offset_compensation should be in range uint16: [0; 65535], got 70000"},
        {{-1, 0, 0}, "generator_offset_compensation should be in range uint16: [0; 65535], got -1"},
        {{0, 32768, 0}, "calibration_current should be in range int16: [-32768; 32767], got 32768"},
        {{0, 0, -32769},
         "calibration_voltage should be in range int16: [-32768; 32767], got -32769"},
        {{70000, 32768, -32769},
         "generator_offset_compensation should be in range uint16: [0; 65535], got 70000"},
    };
    // Fields are checked in order and only the first one out of range is reported, as the last
    // case, with all three bad, shows.
    for (const auto& c : cases) {
        try {
            m.write_calibration_coefficients(1, 1.0, 0.5, c.coeffs);
            ADD_FAILURE() << c.message;
        } catch (const ArgumentFailure& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // An unknown mode fails the lookup, and neither it nor any range failure sends a single word
    // command.
    EXPECT_THROW(m.write_calibration_coefficients(1, 1.0, 0.4, {}), LookupFailure);
    EXPECT_TRUE(eeprom.accesses().empty());
}

TEST_F(Storage, ARefusedWordStopsTheWriteAndAWordAboveAByteFailsTheRead) {
    const auto a = calibration_record_address(0);
    // The third word's echo will differ from what was sent, so that write is not accepted.
    eeprom.refuse(a + 2);
    EXPECT_THROW(m.write_calibration_coefficients(1, 1.0, 0.5, {1000, -1, 0}), RuntimeFailure);
    // Writing stops at the refused word: the first two words were stored and the last three are
    // never sent.
    EXPECT_EQ(eeprom.accesses(), run(a, 3, 'w'));
    EXPECT_EQ(eeprom.word(a + 1), 0xE8);  // what was written stays written

    // A word that needs more than 8 bits cannot be a record byte, so reading the record fails with
    // ArgumentFailure.
    eeprom.set(a + 3, 0x0100);
    EXPECT_THROW(m.read_calibration_coefficients(1, 1.0, 0.5), ArgumentFailure);
}

TEST_F(Storage, TemperatureCalibrationIsSignedFixedPoint) {
    // Each value takes two words, high byte first, read as signed 16-bit fixed point with 8
    // fraction bits: 01 00 is 256/256 = 1.0 and FF 80 is −128/256 = −0.5.
    const std::uint16_t words[] = {0x01, 0x00, 0xFF, 0x80};
    for (int i = 0; i < 4; ++i) eeprom.set(8100 + i, words[i]);
    EXPECT_EQ(m.read_gen_temp_sensor_calibration_coefficients(),
              (std::pair<double, double>{1.0, -0.5}));

    eeprom.clear_accesses();
    // 1.5 × 256 = 384 = 0x0180, and −2.25 × 256 = −576 is stored as 65536 − 576 = 0xFDC0.
    m.write_gen_temp_sensor_calibration_coefficients(1.5, -2.25);
    EXPECT_EQ(eeprom.accesses(), run(8100, 4, 'w'));
    const std::uint16_t expected[] = {0x01, 0x80, 0xFD, 0xC0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(eeprom.word(8100 + i), expected[i]) << i;

    // No range test: only the low 16 bits of value x 256 are kept.
    m.write_gen_temp_sensor_calibration_coefficients(256.0 + 1.0 / 256, -129.0);
    EXPECT_EQ(m.read_gen_temp_sensor_calibration_coefficients(),
              (std::pair<double, double>{1.0 / 256, 127.0}));
}

TEST(CalibrationRecord, PrintsItsFields) {
    EXPECT_EQ(to_string(MDCalibrationCoefficientsSet{1000, -200, 100}),
              "gen_offset_compensation = 1000, N_ki = -200, N_ku = 100");
}

}  // namespace
}  // namespace md_measurer_lib
