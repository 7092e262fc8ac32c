/*
 * Applies and reports the reply faults: shape_reply rewrites a reply on its way out, and
 * describe_faults renders the active set for the control channel.
 */
#include "instrument_emulator/faults.hpp"

#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace instrument_emulator {

Bytes shape_reply(const Faults& faults, Bytes reply) {
    switch (faults.reply) {
        case ReplyFault::none:
            break;
        case ReplyFault::silent:
            reply.clear();
            break;
        case ReplyFault::short_reply:
            // A reply already at or under short_bytes goes out whole.
            if (reply.size() > faults.short_bytes) reply.resize(faults.short_bytes);
            break;
        // Needs a reply of at least two bytes; the uint8_t cast wraps 0xFF to 0x00.
        case ReplyFault::wrong_id:
            // Byte 0 stays, so a readout reply still carries its payload, as the host expects.
            reply[1] = static_cast<std::uint8_t>(reply[1] + 1);
            break;
    }
    return reply;
}

std::string describe_faults(const Faults& faults, const std::set<std::uint8_t>& refused) {
    std::vector<std::string> parts;
    switch (faults.reply) {
        case ReplyFault::none:
            break;
        case ReplyFault::silent:
            parts.emplace_back("silent");
            break;
        case ReplyFault::short_reply:
            parts.push_back(fmt::format("short {}", faults.short_bytes));
            break;
        case ReplyFault::wrong_id:
            parts.emplace_back("wrong-id");
            break;
    }
    // The parts keep a fixed order: reply fault, delay, refused registers.
    if (faults.delay.count() > 0) parts.push_back(fmt::format("slow {} ms", faults.delay.count()));
    // std::set keeps the refused registers ascending and unique, and each is printed as two hex
    // digits.
    if (!refused.empty()) parts.push_back(fmt::format("refuse {:02x}", fmt::join(refused, " ")));
    if (parts.empty()) return "none";
    return fmt::format("{}", fmt::join(parts, ", "));
}

}  // namespace instrument_emulator
