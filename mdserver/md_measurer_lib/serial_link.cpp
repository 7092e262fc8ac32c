/*
 * Wraps a Boost.Asio serial port but drives it synchronously. Each write or read first waits with
 * ppoll on the native handle until the port is ready or a deadline passes, then makes one
 * write_some or read_some call. The constructor opens the port and sets it to 8N1 without flow
 * control, and discard_input flushes received bytes not yet read. System errors become PortFailure
 * with their error code. A timed-out write also throws, while a timed-out read returns what it
 * has.
 */
#include "serial_link.hpp"

#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>

#include <boost/asio/buffer.hpp>

#include "failures.hpp"

namespace md_measurer_lib {

namespace {

boost::system::error_code errno_code() {
    // Reads errno immediately after the failing call, before another call can change it.
    return {errno, boost::system::system_category()};
}

}  // namespace

SerialLink::SerialLink(const std::string& device, unsigned baudrate) : port_(io_) {
    using boost::asio::serial_port_base;
    boost::system::error_code ec;
    // Asio opens the device non-blocking and in raw mode; the deadlines below rest on that.
    port_.open(device, ec);
    if (ec) throw PortFailure("Cannot open serial port " + device, ec);
    port_.set_option(serial_port_base::baud_rate(baudrate), ec);
    // Each option is set only if all earlier ones succeeded, so ec holds the first failure, which
    // is reported below.
    if (!ec) port_.set_option(serial_port_base::character_size(8), ec);
    if (!ec) port_.set_option(serial_port_base::parity(serial_port_base::parity::none), ec);
    if (!ec) port_.set_option(serial_port_base::stop_bits(serial_port_base::stop_bits::one), ec);
    if (!ec)
        port_.set_option(serial_port_base::flow_control(serial_port_base::flow_control::none), ec);
    if (ec) throw PortFailure("Cannot set up serial port " + device, ec);
}

void SerialLink::discard_input() {
    if (::tcflush(port_.native_handle(), TCIFLUSH) != 0)
        throw PortFailure("Cannot discard serial input", errno_code());
}

bool SerialLink::wait_ready(short events, Clock::time_point deadline) {
    for (;;) {
        // A deadline already passed becomes a zero timeout, so ppoll checks readiness once instead
        // of receiving a negative time.
        const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // Splits nanoseconds into whole seconds and the remainder: 1.5 s left gives {1,
        // 500000000}.
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        pollfd pfd{port_.native_handle(), events, 0};
        const int n = ::ppoll(&pfd, 1, &timeout, nullptr);
        if (n > 0) return true;  // ready, or hung up: the read or write that follows tells which
        if (n == 0) return false;
        // A signal that interrupts ppoll leads to a retry with whatever time is left before the
        // same deadline.
        if (errno != EINTR) throw PortFailure("Cannot wait on serial port", errno_code());
    }
}

void SerialLink::write(std::span<const std::uint8_t> bytes, Duration timeout) {
    // One deadline covers the whole write, however many partial writes it takes.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    while (!bytes.empty()) {
        if (!wait_ready(POLLOUT, deadline)) throw PortFailure("Write timeout");
        boost::system::error_code ec;
        const auto n = port_.write_some(boost::asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec) throw PortFailure("Cannot write to serial port", ec);
        // write_some may accept fewer bytes than offered; the remainder goes in the next round.
        bytes = bytes.subspan(n);
    }
}

std::size_t SerialLink::read(std::span<std::uint8_t> into, Duration response_time,
                             Duration byte_gap) {
    const auto start = Clock::now();
    const auto response_deadline =
        start + std::chrono::duration_cast<Clock::duration>(response_time);
    const auto gap = std::chrono::duration_cast<Clock::duration>(byte_gap);
    std::size_t got = 0;
    while (got < into.size()) {
        // Before the first byte, only the response deadline applies; after that, each next byte
        // must also arrive within byte_gap. With a 1 s response time and a 0.05 s gap, bytes that
        // stop at 0.2 s are waited for until about 0.25 s.
        const auto deadline =
            got == 0 ? response_deadline : std::min(response_deadline, Clock::now() + gap);
        // A timeout ends the loop, and the caller gets the count so far, possibly 0.
        if (!wait_ready(POLLIN, deadline)) break;
        boost::system::error_code ec;
        const auto n =
            port_.read_some(boost::asio::buffer(into.data() + got, into.size() - got), ec);
        // End of file or EIO here means the device went away (an unplugged adapter, a
        // closed pseudo-terminal).
        if (ec) throw PortFailure("Cannot read from serial port", ec);
        got += n;
    }
    return got;
}

}  // namespace md_measurer_lib
