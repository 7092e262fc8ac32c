// asa-cli: the command-line client of the instrument server.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.hpp"

int main(int argc, char** argv) {
    return asa_cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
