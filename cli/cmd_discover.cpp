/*
 * Runs discover: the options go into DiscoveryOptions, and discover reports the addresses that
 * answered. Each address is then probed with one short XML-RPC call, and the result is printed as
 * a text line or collected as a JSON record. Probe failures become records instead of exceptions,
 * so one silent server does not end the listing. The exit status is a failure only when no address
 * was found.
 */
#include <fmt/format.h>

#include "cli/answer_format.hpp"
#include "cli/commands.hpp"
#include "cli/discovery.hpp"
#include "cli/errors.hpp"
#include "cli/methods.hpp"
#include "cli/server.hpp"
#include "xmlrpc/errors.hpp"

namespace asa_cli {

namespace {

// The timeout handed to the Server of each probe.
constexpr std::chrono::milliseconds PROBE_DEADLINE{2000};

struct Probe {
    bool answers = false;
    std::string detail;
};

// Whether the XML-RPC port answers; get_last_operation_status changes nothing on the server
// (reading the buttons would clear them).
Probe probe(const std::string& address) {
    const Server server{address, PROBE_DEADLINE};
    try {
        const auto status =
            int_member(server.call("get_last_operation_status"), "operation_status");
        return {true, fmt::format("operation status {} {}", status,
                                  status_name(static_cast<int>(status)))};
    } catch (const xmlrpc::Fault& e) {
        return {true, fmt::format("answers with a fault: {}", e.what())};
    } catch (const std::exception& e) {
        std::string why = e.what();
        // Keep the reason, not the call's full designation.
        const auto prefix =
            fmt::format("XML-RPC call get_last_operation_status to {}:{}: ", address, SERVER_PORT);
        // rfind(prefix, 0) == 0 tests whether the message starts with the prefix. "XML-RPC call
        // get_last_operation_status to ADDR:PORT: timed out" becomes "timed out".
        if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
        return {false, why};
    }
}

}  // namespace

int run_discover(const Invocation& inv, std::ostream& out, std::ostream& err) {
    if (!inv.positionals.empty())
        throw UsageError(fmt::format("discover takes no argument '{}'", inv.positionals.front()));
    DiscoveryOptions options;
    options.to = inv.values("to");
    options.listen_for = inv.seconds("timeout", std::chrono::seconds{2});
    // The 1 to 65535 bounds let the cast to unsigned short keep the value.
    options.responder_port =
        static_cast<unsigned short>(inv.number("responder-port", 1, 65535, DISCOVERY_PORT));

    const auto found = discover(options, err);
    typegate::List records;
    for (const auto& address : found) {
        const Probe p = probe(address);
        if (inv.flag("json")) {
            typegate::Map record;
            record.set("address", address).set("xmlrpc", p.answers).set("detail", p.detail);
            records.emplace_back(std::move(record));
        } else {
            // std::endl flushes, so each line appears as soon as its probe has ended and not only
            // after the last one.
            out << fmt::format("{:<15}  XML-RPC port {}: {} ({})", address, SERVER_PORT,
                               p.answers ? "answers" : "no answer", p.detail)
                << std::endl;
        }
    }
    // The JSON array is printed once, after all probes. When nothing was found it is an empty
    // array, printed before the error message.
    if (inv.flag("json")) out << to_json(records) << '\n';
    if (found.empty()) {
        err << fmt::format("asa-cli: no server answered within {:g} s\n",
                           std::chrono::duration<double>(options.listen_for).count());
        return EXIT_SERVER_FAILURE;
    }
    return EXIT_OK;
}

}  // namespace asa_cli
