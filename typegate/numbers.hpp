// Checkers of integers, floats and booleans.
#pragma once

#include <cstdint>
#include <optional>

#include "typegate/checker.hpp"
#include "typegate/value.hpp"

namespace typegate {

// This module's "no value given" marker, made once: the default value of its checkers.
const Value& numbers_marker();

// Options are values so that an option of the wrong type is a failure, not a compile error.
// An absent (null) option is the default.
struct IntOptions {
    Value min_value{};
    Value max_value{};
    Value required = true;
};

struct FloatOptions {
    Value min_value{};
    Value max_value{};
    Value allow_infinite = false;
    Value allow_nan = false;
    Value required = true;
};

// Each checker function, given a value, checks it and returns nullptr; given its module's
// marker (the default) it returns the checker object. The overload without a value makes
// the checker object: validate_int({.min_value = 1, .max_value = 5}).
// A boolean counts as an integer; bounds are inclusive.
CheckerPtr validate_int(const Value& value = numbers_marker(), const IntOptions& options = {});
CheckerPtr validate_int(const IntOptions& options);

// Floating-point values only; bounds must be floats (they may be infinite).
CheckerPtr validate_float(const Value& value = numbers_marker(), const FloatOptions& options = {});
CheckerPtr validate_float(const FloatOptions& options);

// Booleans only; integers 0 and 1 are not booleans.
CheckerPtr validate_bool(const Value& value = numbers_marker(), const RequiredOption& options = {});
CheckerPtr validate_bool(const RequiredOption& options);

// The plain bodies of the integer and boolean checkers, with options already known good.
void _validate_int(const Value& value, std::optional<std::int64_t> min_value = std::nullopt,
                   std::optional<std::int64_t> max_value = std::nullopt, bool required = true);
void _validate_bool(const Value& value, bool required = true);

}  // namespace typegate
