// The status word: the always-set ready bit, the measurement-ready bit after the configured
// time, and the button bits with their resets.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"

namespace emulator_test {
namespace {

constexpr std::uint32_t DEVICE_READY = 0x80000000u;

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

TEST(Status, MeasurementIsReadyOnlyAfterTheMeasurementTime) {
    EmulatorOptions options;
    options.measurement_time = std::chrono::milliseconds{1500};
    Emulator emulator(options);
    FrameClient client(emulator.device_path());
    EXPECT_EQ(client.get(0x02) & 1u, 0u);  // nothing started yet

    const auto started = std::chrono::steady_clock::now();
    client.set(0x01, 1);
    EXPECT_EQ(client.get(0x02), DEVICE_READY);
    client.wait_ready();
    EXPECT_GE(std::chrono::steady_clock::now() - started, options.measurement_time);
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 1u);

    EXPECT_EQ(client.set(0x02, 1), 1u);
    EXPECT_EQ(client.get(0x02), DEVICE_READY);
}

TEST_F(EmulatorTest, ControlWithoutTheStartFlagStartsNothing) {
    for (std::uint32_t flags : {0u, 2u, 4u}) {
        EXPECT_EQ(client.set(0x01, flags), flags);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
    EXPECT_EQ(client.get(0x02), DEVICE_READY);
}

TEST_F(EmulatorTest, ButtonsAndReadyAreIndependent) {
    emulator.control("press blue");
    client.measure();
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 5u);
    client.set(0x02, 1);
    EXPECT_EQ(client.get(0x02), DEVICE_READY | 4u);
}

}  // namespace
}  // namespace emulator_test
