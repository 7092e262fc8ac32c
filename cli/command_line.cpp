/*
 * Holds the table of asa-cli commands and their options, and parses the argument vector into an
 * Invocation. parse_command_line reads options before the command (only help and version), then
 * either a command that needs no host or a host followed by a host command. After that it collects
 * positionals and "--name[=value]" options, checked against the command's OptionSpec list. The
 * Invocation accessors then read those options as flags, strings, durations or bounded integers,
 * and throw UsageError on bad text.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "cli/errors.hpp"

namespace asa_cli {

namespace {

// Each entry gives the name, needs_host, synopsis, summary, details and options. discover and help
// have needs_host false and are found as the first argument; call, measure and watch must follow a
// host.
std::vector<CommandSpec> make_specs() {
    return {
        {"discover",
         false,
         "discover [--timeout S] [--to ADDR]... [--json]",
         "find servers on the local network",
         "Sends the discovery request to the broadcast address of every network interface that is "
         "up\n"
         "(and to each address given with --to) and prints one line per server that answers: its "
         "address\n"
         "and whether its XML-RPC port 8888 answers a call.\n"
         "Exit status 1 when no server answered.",
         {{"timeout", "S", "listen for answers for S seconds (default 2)"},
          {"to", "ADDR", "also ask this address or host name (may be repeated)"},
          {"json", "", "print a JSON array of {\"address\", \"xmlrpc\", \"detail\"}"},
          {"responder-port", "N", "UDP port of the servers' responders (default 8008)"}}},
        {"call",
         true,
         "HOST call METHOD [key=value ...] [--json] [--as-given] [--timeout S]",
         "call one XML-RPC function and print its answer",
         "Calls METHOD, one of the ten functions (asa-cli call --help lists them, and\n"
         "asa-cli HOST call METHOD --help its members), on the server at HOST, port 8888.\n"
         "Struct members are given as key=value; each value is sent with the member's own type\n"
         "(100 goes to a float member as 100.0), lists comma-separated.\n"
         "For set_settings the members you leave out keep the server's current values (read with\n"
         "get_settings first; it shows new settings only once the server has read them back, some\n"
         "tens of milliseconds after the work has ended); --as-given sends only the members "
         "typed.\n"
         "Exit status 1 when the answer's status_code (or operation_status) is an error.",
         {{"json", "", "print the answer as JSON"},
          {"as-given", "", "set_settings: send only the members given"},
          {"timeout", "S", "give up on an answer after S seconds (default 10)"}}},
        {"measure",
         true,
         "HOST measure [key=value ...] [--csv FILE] [--svg FILE] [--json] [--timeout S]",
         "set, measure once, wait, and save the IV-curve",
         "Sends set_settings with the members given (the others keep the server's current values)\n"
         "and trigger_mode=Manual, which measures once with them; polls get_last_operation_status\n"
         "until the work has ended, then reads the curve with get_ivc. The curve is written as "
         "CSV\n"
         "(voltage in V, current in mA), as an SVG plot of current against voltage, or as JSON on\n"
         "standard output; without any of these a one-line summary is printed. FILE \"-\" is\n"
         "standard output.\n"
         "The instrument measures only the combinations of frequency, amplitude and current range\n"
         "that its coefficient table holds (asa-cli HOST call get_coefficients); another one "
         "fails.\n"
         "Exit status 1 when the server refuses a value, the measurement fails or does not end in "
         "time.\n"
         "\n"
         "Examples:\n"
         "  asa-cli 10.0.0.7 measure --svg curve.svg\n"
         "  asa-cli 10.0.0.7 measure probe_signal_frequency=1500 max_voltage=5 max_current=5 "
         "number_points=500 \\\n"
         "          --csv curve.csv --svg curve.svg",
         {{"csv", "FILE", "write the curve as CSV"},
          {"svg", "FILE", "write a plot of the curve as SVG"},
          {"json", "", "print the settings and the curve as JSON"},
          {"timeout", "S",
           "give up when the measurement has not ended after S seconds (default 30)"}}},
        {"watch",
         true,
         "HOST watch [--interval S] [--count N] [--json]",
         "show the operation status, buttons and temperatures until interrupted",
         "Every second prints the last-operation status, the probe buttons pressed since the last\n"
         "refresh, the probe temperatures and the overheat flags, until Ctrl-C.\n"
         "Note: reading the buttons clears them on the server, so another client then misses them.",
         {{"interval", "S", "refresh every S seconds (default 1)"},
          {"count", "N", "stop after N refreshes"},
          {"json", "", "print one JSON object per refresh"},
          {"timeout", "S", "give up on an answer after S seconds (default 5)"}}},
        {"help", false, "help [COMMAND]", "show the help of asa-cli or of one command", "", {}},
    };
}

const OptionSpec* find_option(const CommandSpec& spec, std::string_view name) {
    for (const auto& o : spec.options)
        if (o.name == name) return &o;
    return nullptr;
}

// A lone "-" is a positional (standard output for --csv); "-x" and "--x" count as options.
bool is_option(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && arg != "-";
}

bool is_help(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

}  // namespace

// The table is built once, on first use; its string_views point at string literals, so they stay
// valid.
const std::vector<CommandSpec>& command_specs() {
    static const std::vector<CommandSpec> specs = make_specs();
    return specs;
}

const CommandSpec* find_command(std::string_view name) {
    for (const auto& c : command_specs())
        if (c.name == name) return &c;
    return nullptr;
}

// True when the option occurs at all, whatever its value and however often.
bool Invocation::flag(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& o) { return o.first == name; });
}

// The last occurrence wins: "--timeout 5 --timeout 7" gives "7".
std::optional<std::string> Invocation::value(std::string_view name) const {
    std::optional<std::string> last;
    for (const auto& o : options)
        if (o.first == name) last = o.second;
    return last;
}

// Every value in command-line order, for repeatable options such as --to.
std::vector<std::string> Invocation::values(std::string_view name) const {
    std::vector<std::string> all;
    for (const auto& o : options)
        if (o.first == name) all.push_back(o.second);
    return all;
}

std::chrono::milliseconds Invocation::seconds(std::string_view name,
                                              std::chrono::milliseconds fallback) const {
    const auto text = value(name);
    if (!text) return fallback;
    double s = 0;
    // The whole text must parse as a finite number with 0 < s <= 86400; "5s" or "inf" throws
    // UsageError.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), s);
    if (ec != std::errc{} || end != text->data() + text->size() || !std::isfinite(s) || s <= 0 ||
        s > 86400)
        throw UsageError(fmt::format("--{} {}: expected a number of seconds above 0", name, *text));
    // Seconds are rounded to milliseconds: 1.5 gives 1500 ms. The floor of 1 ms keeps 0.0004,
    // which rounds to 0, a positive duration.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(s * 1000)));
}

long Invocation::number(std::string_view name, long min, long max, long fallback) const {
    const auto text = value(name);
    if (!text) return fallback;
    long n = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    // The bounds are inclusive, and trailing text is refused: "--count 0" with min 1 throws, and
    // so does "10x".
    if (ec != std::errc{} || end != text->data() + text->size() || n < min || n > max)
        throw UsageError(
            fmt::format("--{} {}: expected a whole number from {} to {}", name, *text, min, max));
    return n;
}

// Throws UsageError on any argument that fits none of the forms; a returned Invocation has a
// command unless help or version is set.
Invocation parse_command_line(const std::vector<std::string>& args) {
    Invocation inv;
    std::size_t i = 0;
    // Before the command only --help, -h and --version are accepted.
    for (; i < args.size() && is_option(args[i]); ++i) {
        if (is_help(args[i]))
            inv.help = true;
        else if (args[i] == "--version")
            inv.version = true;
        else
            throw UsageError(fmt::format("unknown option '{}' before the command", args[i]));
    }
    // Bare "asa-cli --version" returns without a command, while an empty argument list throws.
    if (i == args.size()) {
        if (!inv.help && !inv.version) throw UsageError("no command given");
        return inv;
    }

    const std::string first = args[i++];
    const CommandSpec* spec = find_command(first);
    // A first argument that is not a command name is taken as the host.
    if (!spec) {
        inv.host = first;
        // The command follows the host; options may stand between them only for help.
        while (i < args.size() && is_help(args[i])) inv.help = true, ++i;
        if (i == args.size()) {
            if (inv.help) return inv;
            throw UsageError(fmt::format(
                "no command after the host '{}' (one of: call, measure, watch)", first));
        }
        spec = find_command(args[i]);
        // discover and help are refused after a host, because they have needs_host false.
        if (!spec || !spec->needs_host)
            throw UsageError(
                fmt::format("unknown command '{}' (after a host: call, measure, watch)", args[i]));
        ++i;
    }
    inv.command = std::string(spec->name);

    // After the command, positionals and options may come in any order.
    for (; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (!is_option(arg)) {
            inv.positionals.push_back(arg);
            continue;
        }
        if (is_help(arg)) {
            inv.help = true;
            continue;
        }
        // Single-dash arguments other than -h are refused here.
        if (arg.rfind("--", 0) != 0)
            throw UsageError(fmt::format("unknown option '{}' of {}", arg, spec->name));
        const auto eq = arg.find('=');
        const std::string name =
            arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionSpec* option = find_option(*spec, name);
        if (!option) throw UsageError(fmt::format("unknown option '--{}' of {}", name, spec->name));
        std::string value;
        // A flag refuses "=value". A valued option takes the text after "=" (possibly empty) or
        // else consumes the next argument, even one that starts with "-".
        if (option->value.empty()) {
            if (eq != std::string::npos) throw UsageError(fmt::format("--{} takes no value", name));
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError(fmt::format("--{} needs a value ({})", name, option->value));
        }
        // Options are kept in order, duplicates included, for value and values.
        inv.options.emplace_back(name, value);
    }
    // With help set, the missing host is not an error, so "asa-cli call --help" works.
    if (spec->needs_host && inv.host.empty() && !inv.help)
        throw UsageError(fmt::format("{} needs a host: asa-cli {}", spec->name, spec->synopsis));
    return inv;
}

}  // namespace asa_cli
