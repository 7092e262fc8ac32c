// A pseudo-terminal pair in raw mode: the emulator keeps the master, the host opens the slave
// device like a serial port.
#pragma once

#include <string>

namespace instrument_emulator {

class PseudoTerminal {
public:
    // Opens a new pair (std::system_error on failure).
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&&) = delete;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& device_path() const { return device_path_; }
    // Hands the master descriptor over to the caller, who then closes it.
    int release_master();
    // Closes the emulator's descriptors; the host's device hangs up.
    void close();

private:
    int master_ = -1;
    // The emulator's own descriptor of the slave. While it is open the master never reads a
    // hang-up between two host sessions, and the slave keeps its raw settings.
    int slave_ = -1;
    std::string device_path_;
};

}  // namespace instrument_emulator
