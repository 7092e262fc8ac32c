/*
 * Turns an argument list into an exit status. run parses the arguments, answers --version and help
 * requests, and dispatches to the command functions. Every std::exception thrown by any of these
 * steps reaches report_failure, which prints a message on err and picks the status by the
 * exception's type: 2 for usage and encode errors, 1 for server failures, faults and other local
 * errors, and 3 when the server gives no answer.
 */
#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/errors.hpp"
#include "cli/help.hpp"
#include "xmlrpc/errors.hpp"

namespace asa_cli {

namespace {

int show_help(const Invocation& inv, std::ostream& out) {
    // For "asa-cli help X" the topic is X; for "asa-cli X --help" it is X itself. A bare "help" or
    // no command at all gives an empty topic and the program help.
    const std::string topic = inv.command == "help"
                                  ? (inv.positionals.empty() ? "" : inv.positionals.front())
                                  : inv.command;
    if (topic.empty()) {
        out << program_help();
        return EXIT_OK;
    }
    const CommandSpec* spec = find_command(topic);
    if (!spec) throw UsageError(fmt::format("no help on '{}': not a command", topic));
    // asa-cli HOST call METHOD --help: the members of that function.
    if (topic == "call" && inv.command == "call" && !inv.positionals.empty()) {
        const Method* method = find_method(inv.positionals.front());
        if (!method) throw UsageError(fmt::format("unknown method '{}'", inv.positionals.front()));
        out << method_help(*method);
        return EXIT_OK;
    }
    out << command_help(*spec);
    return EXIT_OK;
}

}  // namespace

// Must be called inside a catch block: the bare throw rethrows the exception being handled, and
// the first matching clause below decides the message and status. The std::exception clause comes
// last, so it only takes what the specific clauses do not match.
int report_failure(std::ostream& err) {
    try {
        throw;
    } catch (const UsageError& e) {
        // Only usage errors repeat the usage line and point to --help.
        err << "asa-cli: " << e.what() << '\n' << usage_line() << "Try asa-cli --help.\n";
        return EXIT_USAGE;
    } catch (const ServerFailure& e) {
        err << "asa-cli: " << e.what() << '\n';
        return EXIT_SERVER_FAILURE;
    } catch (const xmlrpc::Fault& e) {
        err << fmt::format("asa-cli: the server answered with a fault ({}): {}\n", e.fault_code(),
                           e.fault_string());
        return EXIT_SERVER_FAILURE;
    } catch (const xmlrpc::TransportError& e) {
        err << "asa-cli: no answer from the server: " << e.what() << '\n';
        return EXIT_NO_ANSWER;
    } catch (const xmlrpc::EncodeError& e) {
        err << "asa-cli: cannot send the call: " << e.what() << '\n';
        // A value the XML-RPC encoder cannot send counts as bad input from the command line, exit
        // status 2.
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        // A local failure (a socket that cannot be opened): reported, not a crash.
        err << "asa-cli: " << e.what() << '\n';
        return EXIT_SERVER_FAILURE;
    }
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const Invocation inv = parse_command_line(args);
        if (inv.version) {
            out << "asa-cli " << ASA_CLI_VERSION << '\n';
            return EXIT_OK;
        }
        // --help anywhere, a missing command and the help command all go to show_help before any
        // dispatch, so help is answered without running a command.
        if (inv.help || inv.command.empty() || inv.command == "help") return show_help(inv, out);
        if (inv.command == "discover") return run_discover(inv, out, err);
        if (inv.command == "call") return run_call(inv, out, err);
        if (inv.command == "measure") return run_measure(inv, out, err);
        if (inv.command == "watch") return run_watch(inv, out, err);
        throw UsageError(fmt::format("unknown command '{}'", inv.command));
    } catch (const std::exception&) {
        // Exceptions that do not derive from std::exception are not caught here and leave run.
        return report_failure(err);
    }
}

}  // namespace asa_cli
