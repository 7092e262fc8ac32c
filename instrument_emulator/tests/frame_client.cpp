/*
 * Implements the tests' host side. It opens the slave device in raw mode, builds 8-byte request
 * frames with a big-endian DATA word and caller-given CRC bytes, and reads replies with poll
 * timeouts. exchange is the single path for every request: it flushes stale input, writes one
 * frame, reads the 8-byte header and checks its ID. For readouts it also reads a payload whose
 * length is the low half of the echoed DATA. read_frame and read_curve build on exchange to
 * collect voltage and current codes, and wait_ready polls the status register.
 */
#include "frame_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace emulator_test {

// The two CRC bytes are copied as given; nothing is computed from the other bytes.
Bytes make_frame(std::uint8_t kind, std::uint8_t reg, std::uint32_t data,
                 std::array<std::uint8_t, 2> crc) {
    return {kind,
            reg,
            static_cast<std::uint8_t>(data >> 24),
            static_cast<std::uint8_t>(data >> 16),
            static_cast<std::uint8_t>(data >> 8),
            static_cast<std::uint8_t>(data),
            crc[0],
            crc[1]};
}

std::uint32_t be32(const std::uint8_t* b) {
    // Example: bytes 11 22 33 44 give 0x11223344.
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

FrameClient::FrameClient(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + device);
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd_, TCSANOW, &settings);
}

FrameClient::~FrameClient() {
    ::close(fd_);
}

void FrameClient::write(const Bytes& bytes) {
    // A partial write is treated like a failed one and thrown.
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::system_error(errno, std::generic_category(), "write");
    }
}

Bytes FrameClient::read(std::size_t n, std::chrono::milliseconds first,
                        std::chrono::milliseconds gap) {
    Bytes bytes;
    while (bytes.size() < n) {
        pollfd pfd{fd_, POLLIN, 0};
        // first applies only while nothing has arrived; each later chunk gets gap.
        const auto wait = bytes.empty() ? first : gap;
        // A timeout or a poll error ends the loop and returns what arrived so far; callers check
        // the length themselves.
        if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) break;
        std::uint8_t buffer[65536];
        // Never asks for more than is still missing, so bytes of a following reply stay unread in
        // the device.
        const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, n - bytes.size()));
        // A read of 0 after poll reported data is reported as EIO.
        if (got <= 0)
            throw std::system_error(got < 0 ? errno : EIO, std::generic_category(), "read");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

void FrameClient::discard_input() {
    ::tcflush(fd_, TCIFLUSH);
}

Reply FrameClient::exchange(std::uint8_t kind, std::uint8_t reg, std::uint32_t data) {
    // Drops bytes left from an earlier exchange, such as the rest of a reply that came in late, so
    // they cannot be taken for this reply's header.
    discard_input();
    write(make_frame(kind, reg, data));
    Reply reply;
    reply.header = read(8);
    if (reply.header.size() != 8) {
        throw std::runtime_error("reply of " + std::to_string(reply.header.size()) + " bytes");
    }
    if (reply.header[0] != kind || reply.header[1] != reg)
        throw std::runtime_error("wrong reply ID");
    if (kind == READOUT) {
        // The payload length is the low 16 bits of the echoed DATA, header bytes 4 and 5.
        const std::size_t size = std::size_t{reply.header[4]} << 8 | reply.header[5];
        reply.payload = read(size);
        if (reply.payload.size() != size) throw std::runtime_error("short payload");
    }
    return reply;
}

Curve FrameClient::read_frame(std::uint16_t frame_number, std::uint16_t points) {
    // Example: frame 2 of 64 points asks for 0x00020100, the frame number in the high half and 256
    // bytes in the low half.
    const std::uint32_t data = std::uint32_t{frame_number} << 16 | std::uint32_t{points} * 4u;
    const Reply reply = exchange(READOUT, 0x01, data);
    if (reply.data() != data) throw std::runtime_error("readout DATA not echoed");
    Curve curve;
    // Each point is 4 bytes, a big-endian voltage code then a current code; trailing bytes short
    // of a whole point are skipped.
    for (std::size_t at = 0; at + 4 <= reply.payload.size(); at += 4) {
        const std::uint8_t* p = reply.payload.data() + at;
        curve.voltage.push_back(static_cast<std::int16_t>(p[0] << 8 | p[1]));
        curve.current.push_back(static_cast<std::int16_t>(p[2] << 8 | p[3]));
    }
    return curve;
}

Curve FrameClient::read_curve(std::size_t points, std::uint16_t frame_size) {
    Curve curve;
    // Whole frames only: 100 points in frames of 64 read frames 0 and 1, so the curve holds 128
    // points.
    for (std::uint16_t frame = 0; std::size_t{frame} * frame_size < points; ++frame) {
        const Curve part = read_frame(frame, frame_size);
        curve.voltage.insert(curve.voltage.end(), part.voltage.begin(), part.voltage.end());
        curve.current.insert(curve.current.end(), part.current.begin(), part.current.end());
    }
    return curve;
}

void FrameClient::wait_ready() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Bit 0 of register 0x02 is the ready bit; it is polled every 5 ms for at most 10 s.
    while ((get(0x02) & 1u) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("measurement not ready");
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace emulator_test
