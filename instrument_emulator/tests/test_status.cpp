// The status word: the always-set ready bit, the measurement-ready bit when the measurement
// is done, and the button bits with their resets.
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"
#include "instrument_emulator/calibration_model.hpp"
#include "instrument_emulator/instrument.hpp"

namespace emulator_test {
namespace {

// Bit 31 of status register 0x02, set in every status read these tests make.
constexpr std::uint32_t DEVICE_READY = 0x80000000u;

// Gray sets 2 and blue 4; writing 0x02 clears just the bits in the written word, and the echo
// returns that word.
TEST_F(EmulatorTest, ButtonPressesSetTheirBitsUntilReset) {
    EXPECT_EQ(client.get(0x02), DEVICE_READY);
    ASSERT_EQ(emulator.control("press gray"), "ok");
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 2u);
    ASSERT_EQ(emulator.control("press blue"), "ok");
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 6u);
    EXPECT_EQ(client.set(0x02, 2), 2u);  // reset the gray (generator) button only
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 4u);
    client.set(0x02, 4);
    EXPECT_EQ(client.get(0x02), DEVICE_READY);
}

// The instrument itself, on a clock the test moves: a measurement is ready exactly when its
// registers say, and the instrument's own calibration shows its components only when done.
using instrument_emulator::Clock;
using instrument_emulator::Frame;
using instrument_emulator::Instrument;

// Eight bytes as handle takes them: kind, register, data big-endian in bytes 2 to 5, then fixed
// last two bytes.
Frame request(std::uint8_t kind, std::uint8_t reg, std::uint32_t data) {
    Frame frame{kind, reg, 0, 0, 0, 0, 0x55, 0x66};
    instrument_emulator::put_be32(frame.data() + 2, data);
    return frame;
}

// Calls handle at the given time, throws on no answer so the test fails, and rebuilds the data:
// bytes 00 1E 00 32 give 0x001E0032.
std::uint32_t answer(Instrument& instrument, const Frame& frame, Clock::time_point now) {
    const auto reply = instrument.handle(frame, now);
    if (!reply) throw std::runtime_error("no answer");
    return std::uint32_t{(*reply)[2]} << 24 | std::uint32_t{(*reply)[3]} << 16 |
           std::uint32_t{(*reply)[4]} << 8 | (*reply)[5];
}

struct TimingCase {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> registers;
    double time_scale;
    double seconds;  // delay + one probe period + points x thinning x averaging x periods / 100 MHz
};

// All writes and the start (0x01 = 1) happen at t0, so the ready bit must flip within 1 µs of the
// computed moment; the third case is 1.3 + 1 + 1000 × 62 × 8160 / 1e8 = 7.3592 s.
TEST(Timing, MeasurementIsReadyWhenItsRegistersSay) {
    const TimingCase cases[] = {
        {"power-on values: 1000 Hz, 256 points", {}, 1.0, 0.001 + 256e-8},
        {"the delay counts", {{0x30, 1'300'000}}, 1.0, 1.3 + 0.001 + 256e-8},
        {"a 1 Hz curve of many points outlasts the host's 5 s wait",
         {{0x11, 1}, {0x22, 1000}, {0x27, 62}, {0x24, 8160}, {0x30, 1'300'000}},
         1.0,
         1.3 + 1.0 + 1000.0 * 62 * 8160 / 1e8},
        {"periodic averaging repeats the acquisition",
         {{0x11, 100000}, {0x22, 1000}, {0x24, 7}, {0x28, 4}},
         1.0,
         1e-5 + 1000.0 * 7 * 4 / 1e8},
        {"a scale factor shortens it all",
         {{0x30, 1'000'000}},
         0.01,
         0.01 * (1.0 + 0.001 + 256e-8)},
    };
    const std::chrono::microseconds just(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument("", {}, c.time_scale);
        const auto t0 = Clock::now();
        for (const auto& [reg, value] : c.registers)
            answer(instrument, request(0x53, reg, value), t0);
        answer(instrument, request(0x53, 0x01, 1), t0);
        const auto done = t0 + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(c.seconds));
        EXPECT_EQ(instrument.status_word(done - just) & 1u, 0u);
        EXPECT_EQ(instrument.status_word(done + just) & 1u, 1u);
    }
}

TEST(Timing, OwnCalibrationTakesTimeAndShowsItsComponentsWhenDone) {
    Instrument instrument("", {}, 1.0);
    const auto t0 = Clock::now();
    answer(instrument, request(0x53, 0x01, 3), t0);
    const auto done = t0 + std::chrono::milliseconds(101) + std::chrono::microseconds(3);
    EXPECT_EQ(answer(instrument, request(0x47, 0x90, 0x11223344), t0 + 100ms), 0u);
    EXPECT_EQ(instrument.status_word(t0 + 100ms) & 1u, 0u);
    // 1000, 5, 100 and 100 are the power-on values of registers 0x11 to 0x14.
    const auto expected = instrument_emulator::calibration_components(1000, 5, 100, 100);
    EXPECT_EQ(answer(instrument, request(0x47, 0x90, 0x11223344), done),
              static_cast<std::uint32_t>(expected.voltage));
    EXPECT_EQ(answer(instrument, request(0x47, 0x91, 0x11223344), done),
              static_cast<std::uint32_t>(expected.current));
    EXPECT_EQ(instrument.status_word(done) & 1u, 1u);
}

TEST_F(EmulatorTest, ControlWithoutTheStartFlagStartsNothing) {
    // None of 0, 2 and 4 has bit 0, the start flag, so after 50 ms the measurement-ready bit is
    // still clear.
    for (std::uint32_t flags : {0u, 2u, 4u}) {
        EXPECT_EQ(client.set(0x01, flags), flags);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
    EXPECT_EQ(client.get(0x02), DEVICE_READY);
}

// Blue's 4 and measurement-ready's 1 give 5; writing 1 clears only the ready bit and keeps blue.
TEST_F(EmulatorTest, ButtonsAndReadyAreIndependent) {
    emulator.control("press blue");
    client.measure();
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 5u);
    client.set(0x02, 1);
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 4u);
}

}  // namespace
}  // namespace emulator_test
