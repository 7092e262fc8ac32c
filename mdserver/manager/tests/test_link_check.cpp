/*
 * Tests the link probe: reading the link marker from tool output, running a program directly from
 * its argument vector while keeping only standard output, and reusing a check's answer for a set
 * time.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "mdserver/manager/link_check.hpp"

namespace {

using namespace mdserver;

// Only the first marker counts, it needs a space after the colon and exactly the word yes, and
// output with an invalid byte sequence anywhere is rejected as a whole.
TEST(LinkCheck, ReadsTheLinkFromTheReport) {
    const struct {
        const char* output;
        bool up;
    } cases[] = {
        {"Settings for enp1s0:\n\tSpeed: 1000Mb/s\n\tLink detected: yes\n", true},
        {"Settings for enp1s0:\n\tSpeed: Unknown!\n\tLink detected: no\n", false},
        {"", false},
        {"No data available\n", false},
        {"Link detected:yes\n", false},
        {"Link detected: no\nLink detected: yes\n", false},  // only up to a second marker
        {"Link detected: yes\nLink detected: no\n", true},
        {"\tLink detected: not yet\n", false},
        {"Réglages: \tLink detected: yes\n", true},
        {"\xff\tLink detected: yes\n", false},          // not UTF-8
        {"\xc0\xaf\tLink detected: yes\n", false},      // overlong form
        {"\tLink detected: yes\n\xe2\x82", false},      // cut inside a character
        {"\xed\xa0\x80\tLink detected: yes\n", false},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(link_detected(c.output), c.up) << c.output;
}

TEST(LinkCheck, RunsAProgramWithoutAShellAndKeepsOnlyItsOutput) {
    // A non-zero exit status still yields the captured standard output; standard error is dropped.
    EXPECT_EQ(run_and_capture({"sh", "-c", "printf out; printf err >&2; exit 3"}), "out");
    // The shell syntax comes back verbatim, so the argument is never seen by a shell.
    EXPECT_EQ(run_and_capture({"printf", "%s", "a b; echo injected $(id)"}),
              "a b; echo injected $(id)");
    // A program that cannot be started, or an empty argument list, yields no value at all, which
    // is not the same as an empty string.
    EXPECT_EQ(run_and_capture({"/nonexistent/ethtool"}), std::nullopt);
    EXPECT_EQ(run_and_capture({}), std::nullopt);
}

TEST(LinkCheck, AnswerIsReusedForItsTime) {
    int checks = 0;
    bool up = true;
    CachedLinkCheck reused([&] { return ++checks, up; }, std::chrono::hours(1));
    EXPECT_TRUE(reused.is_up());
    up = false;
    EXPECT_TRUE(reused.is_up());
    EXPECT_EQ(checks, 1);

    // A zero reuse time makes each is_up() run the check again, so checks goes from 1 to 3 and the
    // new value of up is seen.
    CachedLinkCheck fresh([&] { return ++checks, up; }, std::chrono::seconds(0));
    EXPECT_FALSE(fresh.is_up());
    EXPECT_FALSE(fresh.is_up());
    EXPECT_EQ(checks, 3);
}

}  // namespace
