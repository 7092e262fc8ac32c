// A symbolic link at a fixed path to the current pseudo-terminal, so the host can be
// started with one port name that survives an unplug and replug.
#pragma once

#include <string>

namespace instrument_emulator {

class DeviceLink {
public:
    // An empty path keeps no link. A path that exists and is not a symbolic link is refused
    // (std::runtime_error) rather than replaced.
    explicit DeviceLink(std::string path);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Makes the link point at target, replacing the old link in one step.
    void point_to(const std::string& target);
    // Removes the link if it is still the one this object made.
    void remove();

private:
    std::string path_;
    std::string target_;
};

}  // namespace instrument_emulator
