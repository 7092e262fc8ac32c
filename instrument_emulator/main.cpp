// asa-emulator: the instrument on a pseudo-terminal. Prints the device path, then serves until
// SIGINT or SIGTERM, taking control commands from standard input (and --control's socket).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "instrument_emulator/emulator.hpp"
#include "instrument_emulator/emulator_log.hpp"
#include "instrument_emulator/words.hpp"

namespace {

using namespace instrument_emulator;

// Printed to standard output on --help, and to standard error after any startup error.
constexpr std::string_view USAGE =
    "usage: asa-emulator [--link PATH] [--control PATH] [--eeprom FILE]\n"
    "                    [--time-scale FACTOR] [--load \"KIND [VALUE]\"] [--verbose]\n"
    "Prints the pseudo-terminal's device path, then reads control commands from standard\n"
    "input (see README.md) until SIGINT or SIGTERM.\n";

struct Arguments {
    EmulatorOptions options;
    bool verbose = false;
};

// Every option except --verbose and --help takes the next argument as its value, and a later
// repeat overrides an earlier one. Errors throw std::invalid_argument, which main turns into exit
// status 1.
Arguments parse_arguments(int argc, char** argv) {
    Arguments arguments;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = args[i];
        if (name == "--verbose") {
            arguments.verbose = true;
            continue;
        }
        if (name == "--help" || name == "-h") {
            std::cout << USAGE;
            // Exits before any signal or emulator setup.
            std::exit(0);
        }
        if (i + 1 >= args.size()) throw std::invalid_argument(std::string(name) + " needs a value");
        const std::string_view value = args[++i];
        if (name == "--link") {
            arguments.options.link_path = value;
        } else if (name == "--control") {
            arguments.options.control_path = value;
        } else if (name == "--eeprom") {
            arguments.options.eeprom_path = value;
        } else if (name == "--time-scale") {
            arguments.options.time_scale = parse_time_scale(value);
        } else if (name == "--load") {
            // split_words breaks the quoted value into words, so --load "resistor 470" reaches
            // parse_load as two words.
            arguments.options.load = parse_load(split_words(value));
        } else {
            throw std::invalid_argument("unknown option " + std::string(name));
        }
    }
    return arguments;
}

// Standard input and the stop signals in one poll loop on the main thread. Input may be a
// terminal, a pipe, a file or /dev/null; at its end the emulator keeps serving.
void serve(Emulator& emulator, int signal_fd) {
    bool input_open = true;
    std::string pending;
    while (true) {
        // poll ignores an entry with a negative descriptor, so after end of input only the signals
        // are watched.
        pollfd fds[2] = {{signal_fd, POLLIN, 0}, {input_open ? STDIN_FILENO : -1, POLLIN, 0}};
        // EINTR just retries; any other poll error escapes to main.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        // Any readiness on the signal descriptor ends serving; the signal itself is not read.
        if (fds[0].revents != 0) return;
        if (fds[1].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input and read errors both stop the reading of standard input, but the emulator
        // keeps running.
        if (n <= 0) {
            input_open = false;
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // Each complete line goes to the control handler; an incomplete tail stays in pending
        // until more input arrives.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
             pending.erase(0, end + 1)) {
            const std::string reply = emulator.control(std::string_view(pending).substr(0, end));
            // Empty replies print nothing; std::endl flushes, so a caller reading through a pipe
            // sees each reply at once.
            if (!reply.empty()) std::cout << reply << std::endl;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Arguments arguments = parse_arguments(argc, argv);
        if (arguments.verbose) emulator_log().set_level(spdlog::level::debug);

        // Block the stop signals before any thread starts, so they only reach the signalfd.
        sigset_t stop_signals;
        // SIGPIPE is ignored below, so a write to a closed pipe or socket fails with EPIPE instead
        // of ending the process.
        sigemptyset(&stop_signals);
        sigaddset(&stop_signals, SIGINT);
        sigaddset(&stop_signals, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
        ::signal(SIGPIPE, SIG_IGN);
        // SFD_CLOEXEC keeps the descriptor from leaking into exec'd children.
        const int signal_fd = ::signalfd(-1, &stop_signals, SFD_CLOEXEC);
        if (signal_fd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");

        Emulator emulator(arguments.options);
        // The device path is the first line of output, flushed so a caller can open the link right
        // away.
        std::cout << emulator.device_path() << std::endl;
        serve(emulator, signal_fd);
        emulator_log().info("stopping");
        return 0;
    } catch (const std::exception& error) {
        // Errors from option parsing, signalfd, the emulator's construction or serving all end
        // here.
        std::cerr << "asa-emulator: " << error.what() << '\n' << USAGE;
        return 1;
    }
}
