// Faults of the serial link that the control channel can switch on: how replies leave the
// instrument (not at all, cut short, with a wrong ID) and how late.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "instrument_emulator/frame.hpp"

namespace instrument_emulator {

enum class ReplyFault { none, silent, short_reply, wrong_id };

inline constexpr std::size_t DEFAULT_SHORT_REPLY_BYTES = 5;

struct Faults {
    ReplyFault reply = ReplyFault::none;
    std::size_t short_bytes = DEFAULT_SHORT_REPLY_BYTES;  // bytes sent under short_reply
    std::chrono::milliseconds delay{0};                   // before every reply
};

// What goes out on the line for `reply`: nothing when silent, its first short_bytes bytes
// when short, byte 1 of the ID changed when the ID is wrong.
Bytes shape_reply(const Faults& faults, Bytes reply);

// "none", or the active faults, e.g. "short 5, slow 200 ms, refuse 11 16".
std::string describe_faults(const Faults& faults, const std::set<std::uint8_t>& refused);

}  // namespace instrument_emulator
