// The XML-RPC client call.
#pragma once

#include <chrono>
#include <string>

#include "typegate/value.hpp"

namespace xmlrpc {

// Calls `method` on the XML-RPC server at host:port (path "/") and returns its result.
// The deadline bounds the whole exchange after the name lookup. Throws Fault when the
// server answers a fault, TransportError when no answer comes (no connection, deadline
// passed, HTTP error, malformed answer; ConnectionRefused when nothing listens there),
// EncodeError when a parameter cannot be sent.
typegate::Value call(const std::string& host, unsigned short port, const std::string& method,
                     const typegate::List& params = {},
                     std::chrono::milliseconds deadline = std::chrono::milliseconds{10'000});

}  // namespace xmlrpc
