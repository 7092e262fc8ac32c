// The table of methods an endpoint offers, and the step from a request body to its answer.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "typegate/value.hpp"

namespace xmlrpc {

// A method takes the call's positional parameters and returns the result.
using Method = std::function<typegate::Value(const typegate::List&)>;

// Fault code of every fault the dispatcher makes itself.
inline constexpr int FAULT_CODE = 1;

class Dispatcher {
public:
    // A later method of the same name replaces the earlier one.
    void add(const std::string& name, Method method);
    bool contains(const std::string& name) const { return methods_.count(name) != 0; }

    // Runs a method as a request would. Throws Fault when the method is unknown; whatever
    // the method throws passes through.
    typegate::Value call(const std::string& name, const typegate::List& params) const;

    // Writes the response document for a request body into `out`, replacing its content
    // but keeping its memory. Never throws: a body that is not a call, an unknown method, a
    // failing method and a result XML-RPC cannot carry all become faults (a method's own
    // Fault keeps its code, all others get FAULT_CODE).
    void answer(std::string_view body, std::string& out) const;

private:
    std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace xmlrpc
