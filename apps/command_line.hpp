// The command line of asaserver: single-dash options with multi-letter names (-ip, -port),
// values as the next argument or after "=", unambiguous prefixes of option names.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace apps {

struct ServerOptions {
    std::string ip;
    bool virtual_ = false;  // "virtual" is a C++ keyword
    bool real = false;
    bool help = false;
    bool verbose = false;
    std::string port = "COM77";
};

// A command line that cannot be understood; what() is the error text without the program name.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The usage line listing every option.
std::string usage_line(const std::string& program);

// Parses the arguments (without the program name). The default of `ip` comes from
// default_ip, which is called on every parse, also when -ip is given.
ServerOptions parse_args(const std::vector<std::string>& args,
                         const std::function<std::string()>& default_ip);

}  // namespace apps
