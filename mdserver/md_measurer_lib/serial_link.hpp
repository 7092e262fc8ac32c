// One open serial port with the deadlines of the instrument link: an overall response time
// for a read and a longest gap between two received bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>

namespace md_measurer_lib {

class SerialLink {
public:
    using Duration = std::chrono::duration<double>;

    // Opens the device 8N1 without flow control; PortFailure if it cannot be opened.
    SerialLink(const std::string& device, unsigned baudrate);
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Drops every byte that waits unread.
    void discard_input();
    // Writes all bytes within the timeout; PortFailure on timeout or I/O error.
    void write(std::span<const std::uint8_t> bytes, Duration timeout);
    // Reads up to into.size() bytes: waits at most response_time in all and, once bytes
    // have arrived, at most byte_gap for the next one. Returns how many arrived, possibly
    // none; PortFailure on an I/O error or a device that went away.
    std::size_t read(std::span<std::uint8_t> into, Duration response_time, Duration byte_gap);

private:
    using Clock = std::chrono::steady_clock;
    // Waits until the port is ready for the poll events or the deadline passes.
    bool wait_ready(short events, Clock::time_point deadline);

    boost::asio::io_context io_;
    boost::asio::serial_port port_;
};

}  // namespace md_measurer_lib
