// Register writes, echoes and reads through frames on the pseudo-terminal.
#include <cstdint>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "emulator_fixture.hpp"
#include "instrument_emulator/registers.hpp"
#include "instrument_emulator/serial_session.hpp"

namespace emulator_test {
namespace {

// One parameter of RegisterWrite: a register, the word sent to it in a SET frame, and the word it
// is expected to keep after limiting to its range.
struct RegisterCase {
    std::uint8_t reg;
    std::uint32_t written;
    std::uint32_t held;  // what the echo and a later read carry
};

// gtest calls this to name a failing case in hex: {0x17, s32(-7), s32(-7)} prints as register 17:
// write fffffff9, holds fffffff9.
void PrintTo(const RegisterCase& c, std::ostream* out) {
    *out << fmt::format("register {:02x}: write {:08x}, holds {:08x}", c.reg, c.written, c.held);
}

class RegisterWrite : public EmulatorTest, public ::testing::WithParamInterface<RegisterCase> {};

// The GET after the echo shows the held value stayed in the register rather than only appearing in
// the echo.
TEST_P(RegisterWrite, EchoesWhatItHoldsAndReadsItBack) {
    const RegisterCase c = GetParam();
    const Reply echo = client.exchange(SET, c.reg, c.written);
    EXPECT_EQ(echo.header, make_frame(SET, c.reg, c.held));
    const Reply read = client.exchange(GET, c.reg, FILLER);
    EXPECT_EQ(read.header, make_frame(GET, c.reg, c.held));
}

// The 32-bit word a negative value travels as, modulo 2^32, so -7 becomes 0xFFFFFFF9 and signed
// registers list beside unsigned ones.
constexpr std::uint32_t s32(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

// The limiting cases show 0x15 and 0x16 take the word as signed: s32(-1) is 0xFFFFFFFF yet is held
// as 0, not as 255 or 65535.
INSTANTIATE_TEST_SUITE_P(
    CommandSet, RegisterWrite,
    ::testing::Values(
        RegisterCase{0x11, 1000, 1000}, RegisterCase{0x11, 12'000'000, 12'000'000},
        RegisterCase{0x12, 67, 67}, RegisterCase{0x13, 100, 100}, RegisterCase{0x14, 670, 670},
        RegisterCase{0x15, 200, 200}, RegisterCase{0x16, 65535, 65535},
        RegisterCase{0x17, s32(-7), s32(-7)}, RegisterCase{0x18, s32(-100), s32(-100)},
        RegisterCase{0x21, 1'000'000, 1'000'000}, RegisterCase{0x22, 1000, 1000},
        RegisterCase{0x23, 64, 64}, RegisterCase{0x24, 8160, 8160}, RegisterCase{0x25, 10, 10},
        RegisterCase{0x26, 500, 500}, RegisterCase{0x27, 62, 62}, RegisterCase{0x28, 4, 4},
        RegisterCase{0x30, 1'300'000, 1'300'000}, RegisterCase{0x83, s32(-3), s32(-3)},
        RegisterCase{0x90, 1234, 1234}, RegisterCase{0x91, s32(-2), s32(-2)},
        // Values outside what the instrument holds are taken as the nearest end of its range;
        // the echo shows the host that the value it sent was not taken.
        RegisterCase{0x11, 0, 1}, RegisterCase{0x11, 20'000'000, 12'000'000},
        RegisterCase{0x12, 200, 100}, RegisterCase{0x15, 300, 255}, RegisterCase{0x15, s32(-1), 0},
        RegisterCase{0x16, 70000, 65535}, RegisterCase{0x16, s32(-5), 0}, RegisterCase{0x23, 0, 1},
        RegisterCase{0x23, 16384, 16383}, RegisterCase{0x24, 0, 1}, RegisterCase{0x27, 0, 1}));

// Bit 16 names the flag and bit 0 gives its new value; the echo returns the word as sent, while a
// GET returns only the flag, so 0x00010001 reads back as 1.
TEST_F(EmulatorTest, GeneratorModeWritesOnlyTheFlagItNames) {
    EXPECT_EQ(client.set(0x04, 0x00010001), 0x00010001u);
    EXPECT_EQ(client.get(0x04), 1u);
    EXPECT_EQ(client.set(0x04, 0x00000000), 0x00000000u);  // no flag named: nothing changes
    EXPECT_EQ(client.get(0x04), 1u);
    client.set(0x04, 0x00010000);
    EXPECT_EQ(client.get(0x04), 0u);
}

// Versions compare on their low 24 bits only. 0x41 packs blue in the upper 16 bits and gray in the
// lower: 25 each is 0x00190019, and 30 and 50 give 0x001E and 0x0032.
TEST_F(EmulatorTest, IdentityAndTemperatures) {
    EXPECT_EQ(client.get(0x51) & 0x00FFFFFF, instrument_emulator::HARDWARE_VERSION);
    EXPECT_EQ(client.get(0x53) & 0x00FFFFFF, instrument_emulator::FIRMWARE_VERSION);
    EXPECT_EQ(client.get(0x52), instrument_emulator::SERIAL_NUMBER);
    EXPECT_EQ(client.get(0x41), 0x00190019u);  // blue first, then gray
    ASSERT_EQ(emulator.control("temp blue 30"), "ok");
    ASSERT_EQ(emulator.control("temp gray 50"), "ok");
    EXPECT_EQ(client.get(0x41), 0x001E0032u);
}

constexpr std::uint32_t POWER_ON_FREQUENCY = instrument_emulator::POWER_ON_FREQUENCY;

TEST_F(EmulatorTest, PowerOnValuesAreNoModeAHostWouldChoose) {
    const std::pair<std::uint8_t, std::uint32_t> held[] = {
        {0x11, 1000}, {0x12, 5}, {0x13, 100}, {0x14, 100}, {0x16, 0}, {0x22, 256},
        {0x23, 64},   {0x24, 1}, {0x27, 1},   {0x30, 0},   {0x90, 0}, {0x91, 0}};
    // +reg promotes the uint8_t so a failing register prints as a hex number, not a character.
    for (const auto& [reg, value] : held) EXPECT_EQ(client.get(reg), value) << std::hex << +reg;
}

// Register 0x03 = 1 resets; the gray button bit set just before is cleared too, leaving only the
// ready bit.
TEST_F(EmulatorTest, ResetRestoresPowerOnValues) {
    client.set(0x11, 100000);
    client.set(0x16, 100);
    emulator.control("press gray");
    EXPECT_EQ(client.set(0x03, 1), 1u);
    EXPECT_EQ(client.get(0x11), POWER_ON_FREQUENCY);
    EXPECT_EQ(client.get(0x16), 0u);
    EXPECT_EQ(client.get(0x02), 0x80000000u);
}

// Both frames carry make_frame's same last two bytes, so the reply keeps the request's trailing
// bytes though its data changed.
TEST_F(EmulatorTest, ReplyEchoesTheRequestCrc) {
    client.write(make_frame(GET, 0x11, FILLER));
    EXPECT_EQ(client.read(8), make_frame(GET, 0x11, POWER_ON_FREQUENCY));
}

// Unknown commands and frames with a wrong CRC or filler are not taken: no answer, no change,
// and the next frame is read in step.
TEST_F(EmulatorTest, UnknownOrIllFormedFramesGetNoAnswerAndKeepTheFraming) {
    // Each entry differs from an answered frame in its kind, register, data (GETs whose data is
    // not the filler) or last two bytes.
    const Bytes ignored[] = {
        make_frame(GET, 0x01, FILLER),
        make_frame(SET, 0x41, 1),
        make_frame(READOUT, 0x02, 0x100),
        make_frame(0x00, 0x11, 0),
        make_frame(SET, 0x11, 400, {0x12, 0x34}),
        make_frame(SET, 0x11, 400, {0x66, 0x55}),
        make_frame(GET, 0x11, FILLER, {0x55, 0x67}),
        make_frame(GET, 0x11, 0),
        make_frame(GET, 0x11, 0x11223345),
        make_frame(GET, 0x61, 1970u << 16 | 1),
        make_frame(READOUT, 0x01, 256, {0, 0}),
    };
    for (const Bytes& frame : ignored) {
        SCOPED_TRACE(::testing::PrintToString(frame));
        client.write(frame);
        EXPECT_TRUE(client.read(8, 300ms).empty());
    }
    // Had any ignored frame been applied or shifted the 8-byte framing, this GET would not return
    // the power-on frequency.
    EXPECT_EQ(client.get(0x11), POWER_ON_FREQUENCY);
}

// The GET's answer reads 400, so the SET is applied before the frame that follows it in the same
// write is answered.
TEST_F(EmulatorTest, FramesInOneWriteAreAnsweredInOrder) {
    Bytes both = make_frame(SET, 0x11, 400);
    const Bytes second = make_frame(GET, 0x11, FILLER);
    both.insert(both.end(), second.begin(), second.end());
    client.write(both);
    Bytes expected = make_frame(SET, 0x11, 400);
    const Bytes read_back = make_frame(GET, 0x11, 400);
    expected.insert(expected.end(), read_back.begin(), read_back.end());
    EXPECT_EQ(client.read(16), expected);
}

// Three bytes, then three gap timeouts of silence: the partial frame must be dropped, or the next
// GET's first five bytes would complete it.
TEST_F(EmulatorTest, UnfinishedFrameIsDroppedAfterAPause) {
    client.write({0x53, 0x11, 0x00});
    std::this_thread::sleep_for(instrument_emulator::FRAME_GAP_TIMEOUT * 3);
    EXPECT_EQ(client.get(0x11), POWER_ON_FREQUENCY);
}

}  // namespace
}  // namespace emulator_test
