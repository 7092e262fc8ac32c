// The 8-byte command frame as the instrument sees it: ID (kind letter, register), DATA
// (big-endian), CRC. Framing rests on the size alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace instrument_emulator {

inline constexpr std::size_t FRAME_SIZE = 8;
using Frame = std::array<std::uint8_t, FRAME_SIZE>;
using Bytes = std::vector<std::uint8_t>;

// Byte 0 of the ID: the kind of command.
inline constexpr std::uint8_t KIND_SET = 0x53;      // "S"
inline constexpr std::uint8_t KIND_GET = 0x47;      // "G"
inline constexpr std::uint8_t KIND_READOUT = 0x41;  // "A"

// Flag words of the control (53 01), status (47 02 / 53 02), reset and generator registers.
inline constexpr std::uint32_t C5301_MEAS_START_FLAG = 1;
inline constexpr std::uint32_t C5301_DEVICE_CALIBRATION_FLAG = 2;
inline constexpr std::uint32_t C4702_MEAS_READY_FLAG = 1;
inline constexpr std::uint32_t C4702_MEAS_BY_BTN_GEN_FLAG = 2;
inline constexpr std::uint32_t C4702_MEAS_BY_BTN_RX_FLAG = 4;
inline constexpr std::uint32_t C4702_MEASURER_DEVICE_READY_FLAG = 0x80000000u;
inline constexpr std::uint32_t C5303_RESET_FLAG = 1;
inline constexpr std::uint32_t C5304_GEN_CONTINUOUS_FLAG = 1;

inline std::uint32_t frame_data(const Frame& frame) {
    return std::uint32_t{frame[2]} << 24 | std::uint32_t{frame[3]} << 16 |
           std::uint32_t{frame[4]} << 8 | std::uint32_t{frame[5]};
}

inline void put_be32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

inline void put_be16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value);
}

// A reply frame: the request's ID, the given DATA and the request's CRC echoed back.
inline Bytes reply_frame(const Frame& request, std::uint32_t data) {
    Bytes reply(request.begin(), request.end());
    put_be32(reply.data() + 2, data);
    return reply;
}

// Bytes as the log prints them: two lowercase hex digits each, joined by ".".
std::string dotted_hex(const std::uint8_t* bytes, std::size_t size);

}  // namespace instrument_emulator
