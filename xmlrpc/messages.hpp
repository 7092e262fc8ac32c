// Whole XML-RPC documents: method calls, responses and faults.
#pragma once

#include <string>
#include <string_view>

#include "typegate/value.hpp"

namespace xmlrpc {

struct MethodCall {
    std::string method_name;
    typegate::List params;
};

// Throws ParseError when `document` is not a well-formed <methodCall>.
MethodCall parse_call(std::string_view document);
// Throws EncodeError when a parameter cannot be carried.
std::string write_call(const std::string& method_name, const typegate::List& params);

// The answer to a call. Throws EncodeError when the result cannot be carried.
std::string write_response(const typegate::Value& result);
std::string write_fault(int fault_code, const std::string& fault_string);

// The result of a <methodResponse>; throws Fault when it carries a fault, ParseError when
// it is not a well-formed response.
typegate::Value parse_response(std::string_view document);

}  // namespace xmlrpc
