// Failure kinds of the XML-RPC layer; callers tell them apart by type.
#pragma once

#include <stdexcept>
#include <string>

namespace xmlrpc {

// An XML-RPC fault: raised by a client call when the server answered one, and by a method
// that wants its call answered with a particular fault.
class Fault : public std::runtime_error {
public:
    Fault(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int fault_code() const { return code_; }
    std::string fault_string() const { return what(); }

private:
    int code_;
};

// The document is not a well-formed XML-RPC call or response.
class ParseError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value that XML-RPC cannot carry (null, an integer beyond 32 bits, ...).
class EncodeError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The client call did not get an XML-RPC answer: no connection, deadline passed, HTTP error.
class TransportError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Nothing listens at the server's address and port: the connection was refused.
class ConnectionRefused : public TransportError {
    using TransportError::TransportError;
};

}  // namespace xmlrpc
