// A scripted instrument at the master side of a pseudo-terminal. The connection under test
// opens device() like a serial port; every 8-byte request that arrives goes to the handler,
// which answers through write() (or stays silent).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace md_measurer_lib::testing {

using Frame = std::vector<std::uint8_t>;

class PtyPeer {
public:
    using Handler = std::function<void(const Frame& request, PtyPeer& peer)>;

    explicit PtyPeer(Handler handler);
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& device() const { return device_; }
    // Sends bytes to the connection; from the handler or the test.
    void write(std::span<const std::uint8_t> bytes);
    // Stops serving and closes the master side: the device vanishes for the connection.
    // Not from the handler.
    void hang_up();
    // Every request received so far, in order.
    std::vector<Frame> requests() const;
    void clear_requests();

private:
    void serve();

    Handler handler_;
    int master_ = -1;
    int slave_keepalive_ = -1;  // keeps the master readable before and between opens
    std::string device_;
    mutable std::mutex mutex_;
    std::vector<Frame> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The reply frame to a request: its ID, the given DATA, CRC 55 66.
Frame reply_to(const Frame& request, std::span<const std::uint8_t> data);

// Bytes from hex text with optional "." or blanks: "53.11" -> 53 11.
Frame hex(const std::string& text);

}  // namespace md_measurer_lib::testing
