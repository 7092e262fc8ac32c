// Pieces every checker shares: null handling, type names in messages, option checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "typegate/value.hpp"

namespace typegate::detail {

// Null ends every check: a type failure when required, success otherwise.
// Returns true when the check is over (the value was null and not required).
bool null_ends_check(const Value& value, bool required);

// The value's type name in single quotes, as "{cls!r}" shows it.
std::string quoted_type_name(const Value& value);

// An integer or a boolean (true 1, false 0) as a number.
std::int64_t as_integer(const Value& value);

// The `required` option (and other flags): must be a boolean.
bool checked_flag(const Value& flag);

// min_length and max_length: integers >= 0 or absent, min not above max.
struct LengthBounds {
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
};
LengthBounds checked_length_bounds(const Value& min_length, const Value& max_length);

}  // namespace typegate::detail
