// The three ways a check fails, told apart by type, never by message.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace typegate {

// Common base; a failure raised inside a container keeps the entry's own failure as its cause.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message, std::exception_ptr cause = nullptr)
        : std::runtime_error(message), cause_(std::move(cause)) {}

    std::exception_ptr cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

// Null while required, wrong type of the value or of an option.
class TypeFailure : public Failure {
public:
    using Failure::Failure;
};

// Right type, but a limit is broken or the options contradict each other.
class ValueFailure : public Failure {
public:
    using Failure::Failure;
};

// A map lacks a key that a structure's schema requires.
class KeyFailure : public Failure {
public:
    using Failure::Failure;
};

// Call from inside a catch block of `failure`: a type, value or key failure (exactly those
// kinds, not types derived from them) is raised again as the same kind with the message
// "{context}: {message}" and the caught failure as its cause; anything else is rethrown as it is.
[[noreturn]] void rethrow_in_context(const Failure& failure, const std::string& context);

}  // namespace typegate
