// A pass-through on the serial line: the host opens path(), every byte is relayed to and
// from the instrument's device, and the host's request frames and the instrument's reply
// bytes are recorded, so tests see exactly what went over the line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace real_measurer_testing {

using Frame = std::vector<std::uint8_t>;

class FrameTap {
public:
    explicit FrameTap(const std::string& instrument_device) {
        device_ = ::open(instrument_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (device_ < 0) fail("open instrument device");
        make_raw(device_);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0) fail("posix_openpt");
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt/unlockpt");
        path_ = ::ptsname(master_);
        // An open slave keeps the master from reporting a hang-up between host sessions.
        slave_keepalive_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        if (slave_keepalive_ < 0) fail("open slave");
        make_raw(slave_keepalive_);
        thread_ = std::thread([this] { relay(); });
    }
    ~FrameTap() {
        stop_ = true;
        thread_.join();
        ::close(slave_keepalive_);
        ::close(master_);
        ::close(device_);
    }
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    const std::string& path() const { return path_; }

    // The host's requests, 8 bytes each, in order.
    std::vector<Frame> requests() const {
        std::lock_guard lock(mutex_);
        std::vector<Frame> frames;
        for (std::size_t i = 0; i + 8 <= sent_.size(); i += 8)
            frames.emplace_back(sent_.begin() + i, sent_.begin() + i + 8);
        return frames;
    }
    // Everything the instrument answered, as one byte stream.
    Frame replies() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        sent_.clear();
        received_.clear();
    }

private:
    [[noreturn]] static void fail(const char* what) {
        throw std::system_error(errno, std::generic_category(), what);
    }

    static void make_raw(int fd) {
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }

    // Moves what is readable on from to to, recording it; false when from is gone.
    bool pass(int from, int to, Frame& record) {
        std::uint8_t buffer[4096];
        const auto n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
        {
            std::lock_guard lock(mutex_);
            record.insert(record.end(), buffer, buffer + n);
        }
        for (ssize_t done = 0; done < n && !stop_;) {
            const auto written = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (written > 0) {
                done += written;
            } else if (errno == EAGAIN || errno == EINTR) {
                pollfd out{to, POLLOUT, 0};
                ::poll(&out, 1, 10);
            } else {
                return false;
            }
        }
        return true;
    }

    void relay() {
        bool device_alive = true;
        while (!stop_) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {device_alive ? device_ : -1, POLLIN, 0}};
            if (::poll(fds, 2, 10) <= 0) continue;
            if (fds[0].revents & POLLIN) pass(master_, device_, sent_);
            if (fds[1].revents & POLLIN) device_alive = pass(device_, master_, received_);
            if (fds[1].revents & (POLLHUP | POLLERR)) device_alive = false;
        }
    }

    int device_ = -1;
    int master_ = -1;
    int slave_keepalive_ = -1;
    std::string path_;
    mutable std::mutex mutex_;
    Frame sent_;
    Frame received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace real_measurer_testing
