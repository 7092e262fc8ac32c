// The commands of asa-cli. Each writes its results to `out` and its complaints to `err`,
// returns the exit status, and lets failures it does not handle itself propagate to run().
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace asa_cli {

int run_discover(const Invocation& inv, std::ostream& out, std::ostream& err);
int run_call(const Invocation& inv, std::ostream& out, std::ostream& err);
int run_measure(const Invocation& inv, std::ostream& out, std::ostream& err);
int run_watch(const Invocation& inv, std::ostream& out, std::ostream& err);

// The whole program without the process around it: arguments without the program name.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The message and exit status of a failure of a command (the current exception).
int report_failure(std::ostream& err);

}  // namespace asa_cli
