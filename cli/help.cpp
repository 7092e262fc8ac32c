/*
 * Builds the help texts from the command table and the method table, so new commands, options,
 * methods or members appear in help without editing any text. program_help lists every command;
 * command_help shows one command's options and adds the method list for call and the set_settings
 * members for measure; method_help lists one function's members. Columns are padded with fmt's
 * left alignment. The exit status text ends the program help and every command help except the
 * help command's own; method help has none.
 */
#include "cli/help.hpp"

#include <fmt/format.h>

namespace asa_cli {

namespace {

constexpr std::string_view EXIT_STATUS =
    "Exit status: 0 success; 1 the server reported a failure (a refused value, a failed "
    "operation,\n"
    "a fault) or the work did not end in time; 2 usage error; 3 no answer from the server\n"
    "(unreachable host, connection refused, deadline passed).\n";

// Shortens the two list labels so the type column stays within its six characters; the other types
// use type_label's text unchanged.
std::string_view short_label(MemberType type) {
    switch (type) {
        case MemberType::float_list:
            return "floats";
        case MemberType::int_list:
            return "ints";
        default:
            return type_label(type);
    }
}

std::string method_list() {
    std::string out = "Methods (asa-cli HOST call METHOD --help shows the members):\n";
    // {:<27} pads the name to 27 columns; fmt does not cut a longer name, so its description is
    // pushed right instead.
    for (const auto& m : methods()) out += fmt::format("  {:<27} {}\n", m.name, m.about);
    return out;
}

std::string member_lines(const Method& method) {
    std::string out;
    for (const auto& m : method.members)
        out += fmt::format("  {:<28} {:<6} {}\n", m.name, short_label(m.type), m.about);
    return out;
}

}  // namespace

std::string usage_line() {
    return "usage: asa-cli discover [options] | asa-cli HOST {call,measure,watch} [args] [options] "
           "| asa-cli --help\n";
}

std::string program_help() {
    std::string out = usage_line();
    out +=
        "\nA command-line client of the ASA instrument server (XML-RPC on TCP port "
        "8888).\n\nCommands:\n";
    for (const auto& c : command_specs()) out += fmt::format("  {:<10} {}\n", c.name, c.summary);
    out +=
        "\nasa-cli COMMAND --help shows the options of a command.\n\n"
        "Examples:\n"
        "  asa-cli discover\n"
        "  asa-cli 192.168.1.50 call get_settings\n"
        "  asa-cli 192.168.1.50 call set_settings probe_signal_frequency=1500 max_voltage=5 "
        "max_current=5\n"
        "  asa-cli 192.168.1.50 measure number_points=500 --svg curve.svg --csv curve.csv\n"
        "  asa-cli 192.168.1.50 watch\n\n";
    out += EXIT_STATUS;
    return out;
}

std::string command_help(const CommandSpec& spec) {
    // A full stop is added after the summary, so summaries in the command table end without one.
    std::string out = fmt::format("usage: asa-cli {}\n\n{}.\n", spec.synopsis, spec.summary);
    if (!spec.details.empty()) out += fmt::format("\n{}\n", spec.details);
    if (!spec.options.empty()) {
        out += "\nOptions:\n";
        for (const auto& o : spec.options) {
            const auto left = o.value.empty() ? fmt::format("--{}", o.name)
                                              : fmt::format("--{} {}", o.name, o.value);
            out += fmt::format("  {:<20} {}\n", left, o.help);
        }
        // --help is listed only when the command has other options to show.
        out += fmt::format("  {:<20} {}\n", "--help", "show this help");
    }
    if (spec.name == "call") out += "\n" + method_list();
    if (spec.name == "measure")
        out +=
            "\nSettings (members of set_settings):\n" + member_lines(*find_method("set_settings"));
    // The help command's own text leaves out the exit statuses.
    if (spec.name != "help") out += "\n" + std::string(EXIT_STATUS);
    return out;
}

std::string method_help(const Method& method) {
    std::string out =
        fmt::format("usage: asa-cli HOST call {}{}\n\n{}: {}\n", method.name,
                    method.takes_struct() ? " [key=value ...]" : "", method.name, method.about);
    // A function without members ends after a single line.
    if (!method.takes_struct()) return out + "  (no members)\n";
    out += member_lines(method);
    // Each list member is one comma-separated argument, as in max_voltage_list=1,10,100.
    if (method.name == "set_coefficients") out += "Lists are comma-separated: 1,10,100\n";
    return out;
}

}  // namespace asa_cli
