// Fault injection on the serial link: silence, short replies, wrong IDs, refused values and
// slow replies, each switched on and off through the control channel.
#include <chrono>

#include <gtest/gtest.h>

#include "emulator_fixture.hpp"
#include "instrument_emulator/registers.hpp"

namespace emulator_test {
namespace {

// Tests faults that are switched on by "fault ..." control lines, each answered with "ok", and
// switched off by "fault none". The faults change the replies the client reads: silent sends
// nothing, short cuts a reply to a byte count (5 when none is given), wrong-id adds one to the ID,
// refuse makes a register keep its value and echo the complement, and slow delays the reply.
// Several faults can be on at once, and "show" lists them. Reads use timeouts, so a missing reply
// ends as a short or empty result rather than a hang.
TEST_F(EmulatorTest, SilentInstrumentAnswersNothingUntilTheFaultIsCleared) {
    ASSERT_EQ(emulator.control("fault silent"), "ok");
    client.write(make_frame(GET, 0x02, FILLER));
    EXPECT_TRUE(client.read(8, 500ms).empty());
    ASSERT_EQ(emulator.control("fault none"), "ok");
    EXPECT_EQ(client.get(0x02), 0x80000000u);
}

TEST_F(EmulatorTest, ShortReplyStopsAfterTheGivenBytes) {
    ASSERT_EQ(emulator.control("fault short"), "ok");
    client.write(make_frame(GET, 0x11, FILLER));
    // With no count given, only 5 of the 8 reply bytes arrive.
    EXPECT_EQ(client.read(8, 3s, 300ms).size(), 5u);

    // Beyond the 8 header bytes the payload is cut: 100 of 256 payload bytes arrive.
    ASSERT_EQ(emulator.control("fault short 108"), "ok");
    // Drops anything left over from the cut reply, so it is not counted with the readout.
    client.discard_input();
    client.write(make_frame(READOUT, 0x01, 64 * 4));
    EXPECT_EQ(client.read(8 + 256, 3s, 300ms).size(), 108u);
}

TEST_F(EmulatorTest, WrongIdKeepsTheKindAndThePayload) {
    ASSERT_EQ(emulator.control("fault wrong-id"), "ok");
    client.write(make_frame(GET, 0x11, FILLER));
    // The reply to a read of 0x11 comes back under ID 0x12, yet it still carries 0x11's power-on
    // frequency.
    EXPECT_EQ(client.read(8), make_frame(GET, 0x12, instrument_emulator::POWER_ON_FREQUENCY));
    client.write(make_frame(READOUT, 0x01, 64 * 4));
    const Bytes reply = client.read(8 + 256);
    ASSERT_EQ(reply.size(), 8u + 256u);
    EXPECT_EQ(reply[0], READOUT);
    // The readout keeps its full length and kind; only ID 0x01 becomes 0x02.
    EXPECT_EQ(reply[1], 0x02);
}

TEST_F(EmulatorTest, RefusedRegisterKeepsItsValueAndEchoesTheComplement) {
    client.set(0x11, 1000);
    // "11" names register 0x11, so the number is read as hex, and the 0x61 below shows that the
    // prefix is also accepted.
    ASSERT_EQ(emulator.control("fault refuse 11"), "ok");
    for (std::uint32_t value : {1000u, 5000u}) {  // refused even when the value would not change
        // The echo is the bitwise complement, for example ~1000 = 0xFFFFFC17.
        EXPECT_EQ(client.set(0x11, value), ~value);
    }
    EXPECT_EQ(client.get(0x11), 1000u);
    EXPECT_EQ(client.set(0x12, 20), 20u);  // other registers still take values

    ASSERT_EQ(emulator.control("fault refuse 0x61"), "ok");  // EEPROM words too
    // The complement covers the whole address-and-word value, not only the word.
    EXPECT_EQ(client.set(0x61, 1970u << 16 | 7), ~(1970u << 16 | 7));
    EXPECT_NE(client.exchange(GET, 0x61, 1970u << 16).data(), 1970u << 16 | 7);

    ASSERT_EQ(emulator.control("fault none"), "ok");
    EXPECT_EQ(client.set(0x11, 5000), 5000u);
}

TEST_F(EmulatorTest, SlowReplyComesAfterTheDelay) {
    ASSERT_EQ(emulator.control("fault slow 300"), "ok");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(client.get(0x11), instrument_emulator::POWER_ON_FREQUENCY);
    // Time is measured from before the request, so the elapsed time includes the whole 300 ms
    // delay.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
}

TEST_F(EmulatorTest, FaultsCombineAndShowInTheState) {
    ASSERT_EQ(emulator.control("fault slow 10"), "ok");
    ASSERT_EQ(emulator.control("fault refuse 16"), "ok");
    ASSERT_EQ(emulator.control("fault short 3"), "ok");
    // "show" lists faults in the order short, slow, refuse, not in the order they were set, and it
    // prints the refused register as given.
    EXPECT_NE(emulator.control("show").find("faults=short 3, slow 10 ms, refuse 16 "),
              std::string::npos);
    emulator.control("fault none");
    EXPECT_NE(emulator.control("show").find("faults=none "), std::string::npos);
}

}  // namespace
}  // namespace emulator_test
