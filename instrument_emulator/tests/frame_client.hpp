// A small frame-level client on the slave side of the pseudo-terminal: the host as the tests
// need it, written from the frame format alone.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace emulator_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline constexpr std::uint8_t SET = 0x53;
inline constexpr std::uint8_t GET = 0x47;
inline constexpr std::uint8_t READOUT = 0x41;
inline constexpr std::uint32_t FILLER = 0x11223344;

Bytes make_frame(std::uint8_t kind, std::uint8_t reg, std::uint32_t data,
                 std::array<std::uint8_t, 2> crc = {0x55, 0x66});
std::uint32_t be32(const std::uint8_t* bytes);

struct Reply {
    Bytes header;  // the 8 bytes of the reply frame
    Bytes payload;
    std::uint32_t data() const { return be32(header.data() + 2); }
};

// Voltage and current codes of a curve, in readout order.
struct Curve {
    std::vector<std::int16_t> voltage;
    std::vector<std::int16_t> current;
};

class FrameClient {
public:
    explicit FrameClient(const std::string& device);
    ~FrameClient();
    FrameClient(const FrameClient&) = delete;
    FrameClient& operator=(const FrameClient&) = delete;

    void write(const Bytes& bytes);
    // Up to n bytes: waits at most `first` for the first byte, then at most `gap` for each next.
    Bytes read(std::size_t n, std::chrono::milliseconds first = 3s,
               std::chrono::milliseconds gap = 500ms);
    void discard_input();

    // One exchange; throws std::runtime_error on a missing or short reply or a wrong ID.
    Reply exchange(std::uint8_t kind, std::uint8_t reg, std::uint32_t data);
    std::uint32_t get(std::uint8_t reg) { return exchange(GET, reg, FILLER).data(); }
    // The DATA the instrument echoed.
    std::uint32_t set(std::uint8_t reg, std::uint32_t data) {
        return exchange(SET, reg, data).data();
    }

    // One readout frame of `points` points, split into voltage and current codes.
    Curve read_frame(std::uint16_t frame_number, std::uint16_t points);
    // Whole frames of frame_size points until `points` are covered.
    Curve read_curve(std::size_t points, std::uint16_t frame_size = 64);
    // Polls the status until its measurement-ready bit is set.
    void wait_ready();
    // Starts a measurement (or a calibration) and waits until it is done.
    void measure(std::uint32_t start_flags = 1) {
        set(0x01, start_flags);
        wait_ready();
    }

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace emulator_test
