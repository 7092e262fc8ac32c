// EEPROM words through frames, the factory records at the host's addresses, clearing, and
// the EEPROM file.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"
#include "instrument_emulator/calibration_model.hpp"
#include "instrument_emulator/eeprom.hpp"
#include "instrument_emulator/factory_eeprom.hpp"
#include "instrument_emulator/signal_model.hpp"

namespace emulator_test {
namespace {

using instrument_emulator::Eeprom;

// Tests the emulated EEPROM three ways: through frames, through the Eeprom class directly, and
// through the file behind it. Frames with ID 0x61 carry an address in the upper 16 bits and a word
// in the lower 16, which word_at packs; ID 0x60 clears every word. The factory test walks the
// measurement modes and checks each mode's 8-word record from address 1970 against the calibration
// model, then checks the temperature record at 8100. The file tests run emulators one after
// another on the same file, and a file of the wrong size makes construction throw.
std::uint32_t word_at(std::uint16_t address, std::uint16_t value) {
    return std::uint32_t{address} << 16 | value;
}

TEST_F(EmulatorTest, WordWrittenIsEchoedAndReadBack) {
    client.write(make_frame(SET, 0x61, word_at(1970, 0x12)));
    // Eight bytes come back: 0x53 and the ID, then address 1970 as 0x07B2 and the word 0x0012,
    // high byte first, then two fixed trailing bytes.
    EXPECT_EQ(client.read(8), (Bytes{0x53, 0x61, 0x07, 0xB2, 0x00, 0x12, 0x55, 0x66}));
    EXPECT_EQ(client.exchange(GET, 0x61, word_at(1970, 0)).data(), word_at(1970, 0x12));
    // A word holds 16 bits, even where the host keeps bytes.
    client.set(0x61, word_at(65535, 0x0100));
    // Address 65535 is the top of the range, and 0x0100 sets only the high byte, so both ends of
    // the word and of the address space are exercised.
    EXPECT_EQ(client.exchange(GET, 0x61, word_at(65535, 0)).data(), word_at(65535, 0x0100));
}

// Reads two neighbouring words as high and low byte of one signed value, so words 0xFF and 0x38
// give 0xFF38, that is -200; this relies on each word being at most 0xFF, which the loop checks
// first.
std::int16_t joined(const Eeprom& eeprom, std::uint16_t address) {
    return static_cast<std::int16_t>(eeprom.read(address) << 8 | eeprom.read(address + 1));
}

TEST(FactoryEeprom, HoldsARecordForEveryModeAndTheTemperatureCalibration) {
    const Eeprom eeprom;
    const auto& modes = instrument_emulator::measurement_modes();
    ASSERT_EQ(modes.size(), 380u);
    for (std::size_t id = 0; id < modes.size(); ++id) {
        const auto& mode = modes[id];
        // Records are 8 words apart, for example mode 312 at 1970 + 2496 = 4466, and only the
        // first 6 words of each record are checked.
        const auto base = static_cast<std::uint16_t>(1970 + 8 * id);
        for (std::uint16_t word = 0; word < 6; ++word) ASSERT_LE(eeprom.read(base + word), 0xFF);
        const auto components = instrument_emulator::calibration_components(
            mode.frequency_hz, mode.amplitude_tenths, mode.limit_ohm, mode.sense_ohm);
        // joined returns a signed value, so it is cast back to unsigned before it is compared with
        // the unsigned zero code.
        EXPECT_EQ(static_cast<std::uint16_t>(joined(eeprom, base)),
                  instrument_emulator::generator_zero_code(mode.amplitude_tenths))
            << "mode " << id;
        EXPECT_EQ(joined(eeprom, base + 2), components.current) << "mode " << id;
        EXPECT_EQ(joined(eeprom, base + 4), components.voltage) << "mode " << id;
    }
    // The first, a middle and the last mode as the host numbers them.
    EXPECT_EQ(modes[0].frequency_hz, 1u);
    EXPECT_EQ(modes[312].frequency_hz, 1'500'000u);
    EXPECT_EQ(modes[312].amplitude_tenths, 15u);
    EXPECT_EQ(modes[312].current_ua, 5000u);
    EXPECT_EQ(modes[379].frequency_hz, 12'000'000u);
    EXPECT_EQ(modes[379].current_ua, 10000u);
    EXPECT_EQ(modes[379].limit_ohm, 200u);
    // Generator temperature sensor: factor 1.0 (0x0100 / 256), offset 0.
    for (std::uint16_t address = 8100; const std::uint16_t value : {0x01, 0x00, 0x00, 0x00}) {
        EXPECT_EQ(eeprom.read(address++), value);
    }
}

TEST_F(EmulatorTest, ClearEchoesAndErasesEveryWord) {
    EXPECT_EQ(client.set(0x60, 0x1234), 0x1234u);
    // The addresses cover the bottom, the first mode record, the last word of the last record
    // (1970 + 8 * 379 + 7 = 5009), the temperature record and the top.
    for (std::uint16_t address : {0, 1970, 5009, 8100, 65535}) {
        EXPECT_EQ(client.exchange(GET, 0x61, word_at(address, 0)).data(), word_at(address, 0xFFFF));
    }
}

// The first emulator lives in its own block, so it has been destroyed, and its writes are in the
// file, before the file size is checked and the second emulator starts.
TEST(EepromFile, KeepsWritesAcrossRuns) {
    const ScratchDir dir;
    const std::string file = dir / "eeprom.bin";
    EmulatorOptions options = quick_options();
    options.eeprom_path = file;
    {
        Emulator emulator(options);
        FrameClient client(emulator.device_path());
        EXPECT_EQ(client.set(0x61, word_at(1970, 0x03)), word_at(1970, 0x03));
        client.set(0x61, word_at(8103, 0x80));
    }
    // The file holds 2 bytes for every word, whatever was written.
    EXPECT_EQ(std::filesystem::file_size(file), 2 * Eeprom::WORD_COUNT);
    Emulator emulator(options);
    FrameClient client(emulator.device_path());
    EXPECT_EQ(client.exchange(GET, 0x61, word_at(1970, 0)).data(), word_at(1970, 0x03));
    EXPECT_EQ(client.exchange(GET, 0x61, word_at(8103, 0)).data(), word_at(8103, 0x80));
    // Words never written keep their factory content.
    EXPECT_EQ(client.exchange(GET, 0x61, word_at(8100, 0)).data(), word_at(8100, 0x01));

    client.set(0x60, 0);
    // Eeprom(file) opens the file itself rather than asking the running emulator, so reading
    // 0xFFFF there shows that the clear was written through to the file.
    EXPECT_EQ(Eeprom(file).read(8100), 0xFFFF);  // clearing reaches the file too
}

TEST(EepromFile, OfTheWrongSizeIsRefused) {
    const ScratchDir dir;
    const std::string file = dir / "eeprom.bin";
    // Text of the wrong length, so the image size does not match.
    std::ofstream(file) << "not an EEPROM image";
    EmulatorOptions options;
    options.eeprom_path = file;
    EXPECT_THROW(Emulator{options}, std::runtime_error);
}

}  // namespace
}  // namespace emulator_test
