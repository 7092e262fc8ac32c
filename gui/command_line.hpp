// The command line of asaserver-gui: one option, -p, the web page server's port.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "gui/service_ports.hpp"

namespace gui {

struct GuiOptions {
    int web_port = WEB_SERVER_PORT;
};

// A command line that cannot be understood; what() is the error text without the program name.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* GUI_USAGE = "usage: asaserver-gui [-p P]";

// Parses the arguments (without the program name): "-p N", "-pN" or "-p=N", the last one
// counting. No range is imposed on N.
GuiOptions parse_gui_args(const std::vector<std::string>& args);

}  // namespace gui
