/*
 * Parses asaserver's arguments against one fixed table of option specs, each of which writes
 * either a string member or a bool member of ServerOptions through a member pointer. parse_args
 * walks the arguments from left to right and resolves each one that looks like an option through
 * find_option, which tries the exact name, then the exact name before "=", then a unique prefix.
 * Any argument that resolves to nothing is collected and reported together with the others in one
 * error at the end. usage_line reads the same table, so the order of the specs is also the order
 * of the usage text.
 */
#include "command_line.hpp"

#include <algorithm>
#include <optional>

namespace apps {

namespace {

// Exactly one of text and flag is set in each spec, and parse_args picks the kind of option by
// testing flag.
struct OptionSpec {
    const char* name;
    const char* metavar;  // nullptr for flags
    std::string ServerOptions::*text = nullptr;
    bool ServerOptions::*flag = nullptr;
};

// The order here decides the order of names in an ambiguity message ("--v" gives "--virtual,
// --verbose") and in usage_line.
const std::vector<OptionSpec>& options() {
    static const std::vector<OptionSpec> specs = {
        {"-ip", "IP", &ServerOptions::ip, nullptr},
        {"--virtual", nullptr, nullptr, &ServerOptions::virtual_},
        {"--real", nullptr, nullptr, &ServerOptions::real},
        {"--help", nullptr, nullptr, &ServerOptions::help},
        {"--verbose", nullptr, nullptr, &ServerOptions::verbose},
        {"-port", "PORT", &ServerOptions::port, nullptr},
    };
    return specs;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// explicit_value is set only when the argument carried "="; an argument such as "-ip=" gives a
// present but empty value.
struct Match {
    const OptionSpec* spec = nullptr;
    std::optional<std::string> explicit_value;
};

const OptionSpec* exact(const std::string& name) {
    for (const auto& spec : options())
        if (name == spec.name) return &spec;
    return nullptr;
}

// Finds the option an argument names: exactly, exactly before "=", or by an unambiguous
// prefix (a double-dash prefix may carry "=value"). Returns no spec for a non-option.
Match find_option(const std::string& arg) {
    // An exact name wins before any prefix matching, so a full option name can never be reported
    // as ambiguous.
    if (const auto* spec = exact(arg)) return {spec, std::nullopt};
    const auto eq = arg.find('=');
    if (eq != std::string::npos)
        if (const auto* spec = exact(arg.substr(0, eq))) return {spec, arg.substr(eq + 1)};

    std::string prefix = arg;
    std::optional<std::string> value;
    // Only double-dash arguments are cut at "=" for prefix matching, so "-p=COM3" stays whole,
    // matches no name and ends up unrecognized, while "--re=x" resolves to --real with the value
    // "x".
    if (starts_with(arg, "--") && eq != std::string::npos) {
        prefix = arg.substr(0, eq);
        value = arg.substr(eq + 1);
    }
    std::vector<const OptionSpec*> found;
    for (const auto& spec : options())
        if (starts_with(spec.name, prefix)) found.push_back(&spec);
    if (found.size() > 1) {
        std::string names;
        for (const auto* spec : found)
            names += (names.empty() ? "" : ", ") + std::string(spec->name);
        throw CommandLineError("ambiguous option: " + prefix + " could match " + names);
    }
    if (found.size() == 1) return {found.front(), value};
    // An empty Match tells parse_args to collect the argument as unrecognized.
    return {};
}

// A lone "-" or an empty string is not an option, so it can be the value of a preceding option.
bool looks_like_option(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

std::string usage_line(const std::string& program) {
    std::string line = "usage: " + program;
    for (const auto& spec : options()) {
        line += " [" + std::string(spec.name);
        if (spec.metavar) line += " " + std::string(spec.metavar);
        line += "]";
    }
    return line;
}

ServerOptions parse_args(const std::vector<std::string>& args,
                         const std::function<std::string()>& default_ip) {
    ServerOptions result;
    // The default is stored before the loop, so a later -ip simply overwrites it.
    result.ip = default_ip();
    std::vector<std::string> unrecognized;
    bool only_positionals = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // This test runs before the "--" check, so every argument after the first "--", including
        // a second "--", is collected as unrecognized.
        if (only_positionals || !looks_like_option(arg)) {
            unrecognized.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_positionals = true;
            continue;
        }
        const Match match = find_option(arg);
        if (!match.spec) {
            unrecognized.push_back(arg);
            continue;
        }
        const OptionSpec& spec = *match.spec;
        if (spec.flag) {
            if (match.explicit_value)
                throw CommandLineError("argument " + std::string(spec.name) +
                                       ": ignored explicit argument '" + *match.explicit_value +
                                       "'");
            // A repeated flag just stays true; a repeated value option keeps its last value, e.g.
            // "-port a -port b" gives "b".
            result.*spec.flag = true;
            continue;
        }
        if (match.explicit_value) {
            result.*spec.text = *match.explicit_value;
        } else if (i + 1 < args.size() && !looks_like_option(args[i + 1])) {
            result.*spec.text = args[++i];
        } else {
            throw CommandLineError("argument " + std::string(spec.name) +
                                   ": expected one argument");
        }
    }
    // Errors thrown inside the loop come first; only a line with no such error reaches this point,
    // and its message lists the unrecognized arguments in order, e.g. "extra -q".
    if (!unrecognized.empty()) {
        std::string list;
        for (const auto& arg : unrecognized) list += (list.empty() ? "" : " ") + arg;
        throw CommandLineError("unrecognized arguments: " + list);
    }
    return result;
}

}  // namespace apps
