/*
 * Opens a pseudo-terminal master, grants and unlocks it, resolves the slave's device path and
 * opens the slave itself in raw mode, so a host can open the same path like a serial port. If any
 * step throws, the constructor closes whatever it had opened. close and the destructor release the
 * slave before the master. release_master hands the master descriptor to a new owner, after which
 * close leaves it alone.
 */
#include "instrument_emulator/pseudo_terminal.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace instrument_emulator {
namespace {

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void make_raw(int fd, const char* what) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) throw_errno(what);
    ::cfmakeraw(&settings);
    // On top of the raw settings, CLOCAL makes the line ignore modem control lines and CREAD
    // enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) throw_errno(what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    try {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) throw_errno("posix_openpt");
        if (::grantpt(master_) != 0) throw_errno("grantpt");
        if (::unlockpt(master_) != 0) throw_errno("unlockpt");
        std::array<char, 128> name{};
        // ptsname_r returns its error number instead of setting errno, so the number is copied
        // into errno before throw_errno reads it.
        if (const int error = ::ptsname_r(master_, name.data(), name.size()); error != 0) {
            errno = error;
            throw_errno("ptsname_r");
        }
        device_path_ = name.data();
        slave_ = ::open(device_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) throw_errno("open pseudo-terminal slave");
        make_raw(slave_, "raw mode of the pseudo-terminal slave");
    } catch (...) {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    close();
}

void PseudoTerminal::close() {
    if (slave_ >= 0) ::close(std::exchange(slave_, -1));
    if (master_ >= 0) ::close(std::exchange(master_, -1));
}

// The moved-from object is left with -1 in both descriptors, so its destructor closes nothing.
PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      device_path_(std::move(other.device_path_)) {}

// Afterwards master_ is -1, so close and the destructor only touch the slave.
int PseudoTerminal::release_master() {
    return std::exchange(master_, -1);
}

}  // namespace instrument_emulator
