#include "dispatcher.hpp"

#include <fmt/format.h>
#include <boost/core/demangle.hpp>

#include "errors.hpp"
#include "messages.hpp"

namespace xmlrpc {

namespace {

// The fault string names the kind of failure and its text, so a client can tell a
// malformed call from a failing method.
std::string describe(const std::exception& failure) {
    return fmt::format("{}:{}", boost::core::demangle(typeid(failure).name()), failure.what());
}

}  // namespace

void Dispatcher::add(const std::string& name, Method method) {
    methods_[name] = std::move(method);
}

typegate::Value Dispatcher::call(const std::string& name, const typegate::List& params) const {
    const auto found = methods_.find(name);
    if (found == methods_.end())
        throw Fault(FAULT_CODE, fmt::format("method \"{}\" is not supported", name));
    return found->second(params);
}

void Dispatcher::answer(std::string_view body, std::string& out) const {
    try {
        const auto request = parse_call(body);
        write_response(out, call(request.method_name, request.params));
    } catch (const Fault& fault) {
        write_fault(out, fault.fault_code(), fault.fault_string());
    } catch (const std::exception& failure) {
        write_fault(out, FAULT_CODE, describe(failure));
    } catch (...) {
        write_fault(out, FAULT_CODE, "unknown failure");
    }
}

}  // namespace xmlrpc
