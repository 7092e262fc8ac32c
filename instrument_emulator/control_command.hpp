// The control channel's line protocol: one command per line, parsed here and carried out by
// the emulator. See README.md for the commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <variant>

#include "instrument_emulator/faults.hpp"
#include "instrument_emulator/instrument.hpp"
#include "instrument_emulator/load_model.hpp"

namespace instrument_emulator {

struct PressCommand {
    Probe probe;
};
struct TemperatureCommand {
    Probe probe;
    std::uint16_t raw;
};
struct LoadCommand {
    Load load;
};
struct ReplyFaultCommand {
    ReplyFault fault;
    std::size_t short_bytes;
};
struct RefuseCommand {
    std::uint8_t register_number;
};
struct SlowCommand {
    std::chrono::milliseconds delay;
};
struct NoFaultCommand {};
struct TimeScaleCommand {
    double scale;
};
struct UnplugCommand {};
struct ReplugCommand {};
struct ShowCommand {};
struct HelpCommand {};
struct BlankCommand {};  // an empty line or a comment: no reply

using ControlCommand =
    std::variant<PressCommand, TemperatureCommand, LoadCommand, ReplyFaultCommand, RefuseCommand,
                 SlowCommand, NoFaultCommand, TimeScaleCommand, UnplugCommand, ReplugCommand,
                 ShowCommand, HelpCommand, BlankCommand>;

inline constexpr std::string_view CONTROL_HELP =
    "commands: press gray|blue; temp gray|blue RAW; load resistor OHMS|capacitor FARADS|open|"
    "short|diode [VOLTS]; fault silent|short [BYTES]|wrong-id|refuse REGISTER|slow MS|none; "
    "time-scale FACTOR; unplug; replug; show; help";

// Throws std::invalid_argument with the text of the error reply.
ControlCommand parse_control_line(std::string_view line);

}  // namespace instrument_emulator
