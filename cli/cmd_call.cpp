/*
 * Runs the call command: it looks up METHOD, parses its key=value members, sends one XML-RPC call
 * and prints the answer as text or as JSON. For set_settings it first reads get_settings and lays
 * the typed members over it, unless --as-given is set. The exit status follows a negative
 * status_code or operation_status in the answer.
 */
#include <fmt/format.h>

#include "cli/answer_format.hpp"
#include "cli/commands.hpp"
#include "cli/errors.hpp"
#include "cli/members.hpp"
#include "cli/methods.hpp"
#include "cli/server.hpp"

namespace asa_cli {

namespace {

// The code that decides the exit status: status_code of a wrapped function, or the status
// of the last operation.
std::optional<std::int64_t> answer_status(const typegate::Value& answer) {
    // status_code is checked first, so it wins when both members are present; a member that is not
    // an integer is skipped.
    for (const char* name : {"status_code", "operation_status"})
        if (const auto* code = answer.member(name); code && code->is<std::int64_t>())
            return code->as<std::int64_t>();
    return std::nullopt;
}

}  // namespace

int run_call(const Invocation& inv, std::ostream& out, std::ostream& err) {
    if (inv.positionals.empty())
        throw UsageError("call needs a METHOD (asa-cli call --help lists them)");
    const std::string& name = inv.positionals.front();
    const Method* method = find_method(name);
    if (!method)
        throw UsageError(fmt::format("unknown method '{}' (asa-cli call --help lists them)", name));
    typegate::Map members = parse_members(
        *method, std::vector<std::string>(inv.positionals.begin() + 1, inv.positionals.end()));

    const Server server{inv.host, inv.seconds("timeout", std::chrono::seconds{10})};
    // Members left out keep the server's values, so one setting can be changed on its own.
    if (method->name == "set_settings" && !inv.flag("as-given"))
        members = merge_members(*method, server.call_ok("get_settings"), members);

    // Methods that take no struct get an empty parameter list, so the parsed members are dropped.
    typegate::List params;
    if (method->takes_struct()) params.emplace_back(std::move(members));
    const typegate::Value answer = server.call(name, params);

    if (inv.flag("json"))
        out << to_json(answer) << '\n';
    else
        write_text(answer, out);

    const auto status = answer_status(answer);
    // Only negative codes count as failures; zero and positive codes exit with EXIT_OK. The
    // status_msg text is appended only when it is a string.
    if (status && *status < 0) {
        const auto* msg = answer.member("status_msg");
        err << fmt::format("asa-cli: {} answered status {} ({}){}\n", name, *status,
                           status_name(static_cast<int>(*status)),
                           msg && msg->is<std::string>() ? ": " + msg->as<std::string>() : "");
        return EXIT_SERVER_FAILURE;
    }
    return EXIT_OK;
}

}  // namespace asa_cli
