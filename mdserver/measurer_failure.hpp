// The one failure kind the background worker tells apart: device communication.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// With the instrument protocol library in the tree, its device-communication failure is the
// one type; without it (a build of the server core alone) the core defines the same kind.
#if __has_include("mdserver/md_measurer_lib/failures.hpp")
#include "mdserver/md_measurer_lib/failures.hpp"
#define MDSERVER_RUNTIME_FAILURE_FROM_PROTOCOL 1
#endif

namespace mdserver {

#ifdef MDSERVER_RUNTIME_FAILURE_FROM_PROTOCOL
using RuntimeFailure = md_measurer_lib::RuntimeFailure;
#else
// Device communication failed (no reply, short reply, wrong reply, refused value).
class RuntimeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
#endif

// The worker records a RuntimeFailure as ASA_CONNECTION_ERROR and every other failure, other
// std::runtime_error types included, as INTERNAL_SERVER_ERROR.
inline bool is_runtime_failure(const std::exception& failure) {
    return dynamic_cast<const RuntimeFailure*>(&failure) != nullptr;
}

struct FailureDescription {
    bool runtime = false;  // device communication
    std::string text;
};

// Kind and text of a caught failure of any type.
inline FailureDescription describe_failure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return {is_runtime_failure(caught), caught.what()};
    } catch (...) {
        return {false, "unknown failure"};
    }
}

}  // namespace mdserver
