// Connection failures go to standard error, never to the log: the endpoint logs no requests.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <boost/system/error_code.hpp>

namespace xmlrpc::detail {

inline void report(const std::string& peer, std::string_view step,
                   const boost::system::error_code& ec) {
    fmt::print(stderr, "Exception occurred during processing of request from {}: {}: {}\n", peer,
               step, ec.message());
}

}  // namespace xmlrpc::detail
