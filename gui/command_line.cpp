/*
 * Reads the -p option from the arguments into GuiOptions, and rejects any other argument and any
 * value that is not a whole int.
 */
#include "gui/command_line.hpp"

#include <charconv>
#include <optional>

namespace gui {

namespace {

// Trims spaces, tabs and newlines and drops one leading '+', then needs from_chars to use every
// character: " +80 " gives 80, while "++80", "80x" and a value beyond int's range give none.
std::optional<int> parse_int(std::string text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
    if (text.front() == '+') text.erase(0, 1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A following argument is taken as the value unless it looks like an option; negative
// numbers do not.
bool looks_like_option(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && !parse_int(arg);
}

}  // namespace

GuiOptions parse_gui_args(const std::vector<std::string>& args) {
    GuiOptions options;
    std::vector<std::string> unrecognized;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string> value;
        if (arg == "-p") {
            // A missing value, or a following argument like -x, is an error, while in "-p -1" the
            // -1 is taken as the value.
            if (i + 1 >= args.size() || looks_like_option(args[i + 1]))
                throw CommandLineError("argument -p: expected one argument");
            value = args[++i];
        } else if (arg.rfind("-p", 0) == 0) {
            // "-p=" leaves an empty value, which then fails as an invalid int.
            value = arg.substr(arg[2] == '=' ? 3 : 2);
        } else {
            unrecognized.push_back(arg);
            continue;
        }
        const auto port = parse_int(*value);
        if (!port) throw CommandLineError("argument -p: invalid int value: '" + *value + "'");
        options.web_port = *port;
    }
    // Unknown arguments are reported only after the loop, so a bad -p anywhere is reported first.
    if (!unrecognized.empty()) {
        std::string list;
        for (const auto& arg : unrecognized) list += (list.empty() ? "" : " ") + arg;
        throw CommandLineError("unrecognized arguments: " + list);
    }
    return options;
}

}  // namespace gui
