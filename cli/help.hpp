// The help texts of asa-cli, written from the command and method tables.
#pragma once

#include <string>

#include "cli/command_line.hpp"
#include "cli/methods.hpp"

namespace asa_cli {

std::string usage_line();
std::string program_help();
std::string command_help(const CommandSpec& spec);
// The members of one function with their types.
std::string method_help(const Method& method);

}  // namespace asa_cli
