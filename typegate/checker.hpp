// Reusable checker objects: what a checker function returns when called without a value,
// and what container checkers take for their entries.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "typegate/value.hpp"

namespace typegate {

class Checker {
public:
    virtual ~Checker() = default;
    // Returns on success, throws a Failure (or whatever a custom check throws) otherwise.
    virtual void operator()(const Value& value) const = 0;
    // The checker function's name and its non-default options: validate_int(min_value=1).
    virtual std::string repr() const = 0;
};

using CheckerPtr = std::shared_ptr<const Checker>;

// Options of the checkers whose only option is `required` (bool, date, datetime).
struct RequiredOption {
    Value required = true;
};

// Any callable taking one value, as a checker object with the given printable form.
CheckerPtr make_checker(std::function<void(const Value&)> check, std::string printable);

// Both forms of a checker function: the checker object is made first (so option failures
// come before the value is looked at); given the module's marker it is returned, given a
// value it checks it at once and nothing is returned.
template <class C, class Options>
CheckerPtr check_or_make(const Value& value, const Value& marker, const Options& options) {
    C checker(options);
    if (value == marker) return std::make_shared<const C>(std::move(checker));
    checker(value);
    return nullptr;
}

}  // namespace typegate
