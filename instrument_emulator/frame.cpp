/*
 * Renders bytes for the log by wrapping the pointer in a span and joining {:02x} values with dots.
 */
#include "instrument_emulator/frame.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <span>

namespace instrument_emulator {

std::string dotted_hex(const std::uint8_t* bytes, std::size_t size) {
    return fmt::format("{:02x}", fmt::join(std::span(bytes, size), "."));
}

}  // namespace instrument_emulator
