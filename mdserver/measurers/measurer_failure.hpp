// The one failure kind the background worker tells apart: device communication.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "mdserver/md_measurer_lib/failures.hpp"

namespace mdserver {

// Device communication failed (no reply, short reply, wrong reply, refused value).
using RuntimeFailure = md_measurer_lib::RuntimeFailure;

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
