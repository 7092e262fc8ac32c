// One instrument server as the commands talk to it.
#pragma once

#include <chrono>
#include <string>

#include "typegate/value.hpp"

namespace asa_cli {

struct Server {
    std::string host;
    // Deadline of each call, connection included.
    std::chrono::milliseconds deadline{10'000};

    // Throws xmlrpc::Fault, xmlrpc::TransportError as the client call does.
    typegate::Value call(const std::string& method, const typegate::List& params = {}) const;
    // A call whose answer must be a struct with status_code 0; anything else is a
    // ServerFailure naming the method and carrying the server's status_msg.
    typegate::Map call_ok(const std::string& method, const typegate::List& params = {}) const;
};

// The integer member `name` of an answer; ServerFailure when it is missing or not an integer.
std::int64_t int_member(const typegate::Value& answer, const std::string& name);
std::int64_t int_member(const typegate::Map& answer, const std::string& name);

}  // namespace asa_cli
