/*
 * Checks how operation status and link state map to the two indicator lines, and the DiodePort
 * wrapper: without a device it only records the requested lines, a failed open throws with the
 * path and the system message, and a port that refuses modem-line changes throws
 * std::system_error.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "mdserver/common/status_code.hpp"
#include "mdserver/manager/indicator_lines.hpp"

namespace {

using namespace mdserver;

// With the link up, only an error status moves the lamp from the first line to the second; with
// the link down, both lines are set whatever the status.
TEST(IndicatorLines, StatusLightsOneLampAndALostLinkBoth) {
    const struct {
        int status;
        bool link_up;
        IndicatorLines lines;
    } cases[] = {
        {ASA_OK, true, {true, false}},
        {ASA_IN_PROGRESS, true, {true, false}},
        {INTERNAL_SERVER_ERROR, true, {false, true}},
        {ASA_CONNECTION_ERROR, true, {false, true}},
        {ASA_OK, false, {true, true}},
        {ASA_IN_PROGRESS, false, {true, true}},
        {INTERNAL_SERVER_ERROR, false, {true, true}},
        {ASA_CONNECTION_ERROR, false, {true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indicator_lines(c.status, c.link_up), c.lines)
            << c.status << " link " << c.link_up;
}

TEST(DiodePort, WithoutADeviceTheLinesAreOnlyRemembered) {
    DiodePort port;
    EXPECT_FALSE(port.is_open());
    port.set_lines({true, true});
    EXPECT_EQ(port.lines(), (IndicatorLines{true, true}));
    try {
        port.open("/nonexistent/lamp");
        FAIL() << "opened a device that is not there";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "could not open port /nonexistent/lamp: No such file or directory");
    }
    EXPECT_FALSE(port.is_open());
}

// A pseudo-terminal opens like a serial port but has no modem-control lines.
TEST(DiodePort, PortThatRefusesLineChangesSaysSo) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    DiodePort port;
    port.open(::ptsname(master));
    EXPECT_TRUE(port.is_open());
    // The failed change still leaves the requested lines recorded, as the next check shows.
    EXPECT_THROW(port.set_lines({true, false}), std::system_error);
    EXPECT_EQ(port.lines(), (IndicatorLines{true, false}));
    ::close(master);
}

}  // namespace
