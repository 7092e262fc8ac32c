/*
 * Turns one control line into a ControlCommand. The line is split into words and the first word
 * picks the command, which checks its word count and parses its arguments within fixed ranges. Any
 * malformed line throws std::invalid_argument, and the caller makes that text the error reply.
 * Empty lines and comment lines give BlankCommand.
 */
#include "instrument_emulator/control_command.hpp"

#include <limits>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "instrument_emulator/words.hpp"

namespace instrument_emulator {
namespace {

using Words = std::vector<std::string_view>;

// Counts include the command name, so low and high bound the whole line. The usage text is the
// entire error message.
void expect_count(const Words& words, std::size_t low, std::size_t high, std::string_view usage) {
    if (words.size() < low || words.size() > high) {
        throw std::invalid_argument(fmt::format("usage: {}", usage));
    }
}

Probe parse_probe(std::string_view word) {
    if (word == "gray") return Probe::gray;
    if (word == "blue") return Probe::blue;
    throw std::invalid_argument(fmt::format("unknown probe '{}': gray or blue", word));
}

std::chrono::milliseconds parse_ms(std::string_view word) {
    return std::chrono::milliseconds{
        parse_number<std::int64_t>(word, "milliseconds", 0, 3'600'000)};
}

// Register numbers are written in hex, as the command IDs carry them ("11", "0x61", "F2").
std::uint8_t parse_register(std::string_view word) {
    std::string_view digits = word;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    // Parsed in base 16 after any 0x prefix is stripped, so "61" and "0x61" both give 0x61. The
    // check below then rejects any register that Instrument::is_settable does not allow.
    const auto number = parse_number<unsigned>(digits, "register (hex)", 0, 0xFF, 16);
    if (!Instrument::is_settable(static_cast<std::uint8_t>(number))) {
        throw std::invalid_argument(fmt::format("register {:02x} cannot be written", number));
    }
    return static_cast<std::uint8_t>(number);
}

ControlCommand parse_fault(const Words& words) {
    constexpr std::string_view usage =
        "fault silent|short [BYTES]|wrong-id|refuse REGISTER|slow MS|none";
    expect_count(words, 2, 3, usage);
    const std::string_view kind = words[1];
    if (kind == "short") {
        const std::size_t bytes =
            words.size() == 3 ? parse_number<std::size_t>(words[2], "bytes", 1, 65535 + FRAME_SIZE)
                              : DEFAULT_SHORT_REPLY_BYTES;
        return ReplyFaultCommand{ReplyFault::short_reply, bytes};
    }
    if (kind == "refuse") {
        // Re-checked because refuse and slow need exactly three words, while the first check also
        // allowed two.
        expect_count(words, 3, 3, "fault refuse REGISTER");
        return RefuseCommand{parse_register(words[2])};
    }
    if (kind == "slow") {
        expect_count(words, 3, 3, "fault slow MS");
        return SlowCommand{parse_ms(words[2])};
    }
    // The remaining kinds take no argument, so a third word is a usage error before the kind is
    // matched. An unknown two-word kind falls through to the throw below.
    expect_count(words, 2, 2, usage);
    if (kind == "silent") return ReplyFaultCommand{ReplyFault::silent, 0};
    if (kind == "wrong-id") return ReplyFaultCommand{ReplyFault::wrong_id, 0};
    if (kind == "none") return NoFaultCommand{};
    throw std::invalid_argument(fmt::format("unknown fault '{}'; usage: {}", kind, usage));
}

}  // namespace

ControlCommand parse_control_line(std::string_view line) {
    const Words words = split_words(line);
    // A line whose first word starts with # is a comment even when more words follow.
    if (words.empty() || words[0].starts_with('#')) return BlankCommand{};
    const std::string_view name = words[0];
    if (name == "press") {
        expect_count(words, 2, 2, "press gray|blue");
        return PressCommand{parse_probe(words[1])};
    }
    if (name == "temp") {
        expect_count(words, 3, 3, "temp gray|blue RAW");
        return TemperatureCommand{
            parse_probe(words[1]),
            parse_number<std::uint16_t>(words[2], "raw temperature", 0, 65535)};
    }
    // No word count is checked here; every word after the name goes to parse_load, possibly none.
    if (name == "load") return LoadCommand{parse_load(std::span(words).subspan(1))};
    if (name == "fault") return parse_fault(words);
    if (name == "time-scale") {
        expect_count(words, 2, 2, "time-scale FACTOR");
        return TimeScaleCommand{parse_time_scale(words[1])};
    }
    // Argument-free commands pass through this helper, so any extra word gives a usage error
    // naming only the command.
    const auto bare = [&](ControlCommand command) {
        expect_count(words, 1, 1, name);
        return command;
    };
    if (name == "unplug") return bare(UnplugCommand{});
    if (name == "replug") return bare(ReplugCommand{});
    if (name == "show") return bare(ShowCommand{});
    if (name == "help") return bare(HelpCommand{});
    throw std::invalid_argument(fmt::format("unknown command '{}'; try help", name));
}

}  // namespace instrument_emulator
