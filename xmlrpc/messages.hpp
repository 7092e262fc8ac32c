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

// The answer to a call, replacing what `out` held (its memory is kept for the next answer).
// Throws EncodeError when the result cannot be carried; `out` then holds a partial document.
void write_response(std::string& out, const typegate::Value& result);
void write_fault(std::string& out, int fault_code, const std::string& fault_string);
std::string write_response(const typegate::Value& result);
std::string write_fault(int fault_code, const std::string& fault_string);

// The result of a <methodResponse>; throws Fault when it carries a fault, ParseError when
// it is not a well-formed response.
typegate::Value parse_response(std::string_view document);

}  // namespace xmlrpc
