// The command line of asa-cli: the commands, their options, and the parser they drive.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace asa_cli {

struct OptionSpec {
    std::string_view name;   // without the leading "--"
    std::string_view value;  // name of its value in the help ("S", "FILE"); empty for a flag
    std::string_view help;
};

struct CommandSpec {
    std::string_view name;
    bool needs_host;
    std::string_view synopsis;  // after "asa-cli "
    std::string_view summary;   // one line
    std::string_view details;   // paragraphs of the command's --help
    std::vector<OptionSpec> options;
};

const std::vector<CommandSpec>& command_specs();
const CommandSpec* find_command(std::string_view name);

struct Invocation {
    std::string command;  // empty: no command (program help or version)
    std::string host;
    std::vector<std::string> positionals;  // after the command
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;
    bool version = false;

    bool flag(std::string_view name) const;
    // The last value given for the option.
    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    // A positive number of seconds, or `fallback` when the option is absent.
    std::chrono::milliseconds seconds(std::string_view name,
                                      std::chrono::milliseconds fallback) const;
    // A whole number from `min` to `max`, or `fallback` when the option is absent.
    long number(std::string_view name, long min, long max, long fallback) const;
};

// Forms: [--help | --version], help [COMMAND], discover [options], HOST COMMAND [args]
// [options], COMMAND --help. Options take their value as the next argument or after "=".
// Throws UsageError.
Invocation parse_command_line(const std::vector<std::string>& args);

}  // namespace asa_cli
