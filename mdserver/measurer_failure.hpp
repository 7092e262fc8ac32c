// The one failure kind the background worker tells apart: device communication.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace mdserver {

// Device communication failed (no reply, short reply, wrong reply, refused value). The worker
// records it as ASA_CONNECTION_ERROR; every other failure becomes INTERNAL_SERVER_ERROR.
class RuntimeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The worker's test for a device-communication failure. Failure types of the instrument
// protocol library that mean the same thing are added here.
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
