// Whether the computer's network link is up, as "ethtool" reports it for "enp1s0".
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdserver {

// Runs a program with this argument vector (no shell; argv[0] is looked up on PATH), waits for
// it to end and returns its standard output; standard error is discarded and the exit status
// is not looked at. nullopt when the program cannot be started.
std::optional<std::string> run_and_capture(const std::vector<std::string>& argv);

// True when the text after the first "Link detected: " (up to a second one) contains "yes".
// Output that is not UTF-8, or lacks the marker, means the link is down.
bool link_detected(std::string_view output);

// "ethtool" "enp1s0" on Linux; any failure means down. Elsewhere the link counts as up.
bool is_interface_up();

// Reuses the answer of a link check for a while, so a busy worker does not start a process
// before every task.
class CachedLinkCheck {
public:
    explicit CachedLinkCheck(std::function<bool()> check = is_interface_up,
                             std::chrono::steady_clock::duration reuse = std::chrono::seconds(1));
    bool is_up();

private:
    std::function<bool()> check_;
    std::chrono::steady_clock::duration reuse_;
    std::optional<std::chrono::steady_clock::time_point> checked_at_;
    bool up_ = false;
};

}  // namespace mdserver
