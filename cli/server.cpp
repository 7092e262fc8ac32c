/*
 * Wraps xmlrpc::call with the host and deadline a Server holds and the fixed SERVER_PORT. call
 * returns the raw answer. call_ok also requires a struct whose integer status_code equals ASA_OK
 * and returns that struct; otherwise it throws a ServerFailure that gives the code's name and the
 * status_msg. int_member reads a required integer member for both paths.
 */
#include "cli/server.hpp"

#include <fmt/format.h>

#include "cli/errors.hpp"
#include "cli/methods.hpp"
#include "xmlrpc/client.hpp"

namespace asa_cli {

typegate::Value Server::call(const std::string& method, const typegate::List& params) const {
    return xmlrpc::call(host, SERVER_PORT, method, params, deadline);
}

std::int64_t int_member(const typegate::Value& answer, const std::string& name) {
    if (!answer.is<typegate::Map>())
        throw ServerFailure(fmt::format("the answer is not a struct: {}", typegate::repr(answer)));
    return int_member(answer.as<typegate::Map>(), name);
}

std::int64_t int_member(const typegate::Map& answer, const std::string& name) {
    const auto* member = answer.find(name);
    // The type is checked, not converted: a status sent as a double or a string counts as a
    // malformed answer, and the whole answer is quoted in the ServerFailure.
    if (!member || !member->is<std::int64_t>())
        throw ServerFailure(fmt::format("the answer lacks the integer member {}: {}", name,
                                        typegate::repr(answer)));
    return member->as<std::int64_t>();
}

typegate::Map Server::call_ok(const std::string& method, const typegate::List& params) const {
    const auto answer = call(method, params);
    // int_member has already confirmed that the answer is a struct, so the as<typegate::Map> below
    // runs only on a struct.
    const auto code = int_member(answer, "status_code");
    if (code != ASA_OK) {
        const auto* msg = answer.member("status_msg");
        throw ServerFailure(fmt::format(
            "{} refused: status {} ({}): {}", method, code, status_name(static_cast<int>(code)),
            msg && msg->is<std::string>() ? msg->as<std::string>() : "(no message)"));
    }
    return answer.as<typegate::Map>();
}

}  // namespace asa_cli
