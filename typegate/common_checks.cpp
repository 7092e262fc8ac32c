/*
 * Helpers shared by the checkers. Option values are checked by the module's own checker functions,
 * so bad options raise the same failure kinds as bad values.
 */
#include "common_checks.hpp"

#include "failure.hpp"
#include "numbers.hpp"

namespace typegate::detail {

bool null_ends_check(const Value& value, bool required) {
    if (!value.is_null()) return false;
    if (required) throw TypeFailure("required value is None");
    return true;
}

std::string quoted_type_name(const Value& value) {
    return "'" + type_name(value) + "'";
}

std::int64_t as_integer(const Value& value) {
    // Booleans are turned into 1 or 0 here, before the integer read.
    if (const auto* b = value.if_is<bool>()) return *b ? 1 : 0;
    return value.as<std::int64_t>();
}

bool checked_flag(const Value& flag) {
    _validate_bool(flag, true);
    return flag.as<bool>();
}

LengthBounds checked_length_bounds(const Value& min_length, const Value& max_length) {
    // Both bounds are checked before they are read, so as_integer below sees only accepted values
    // or null.
    _validate_int(min_length, 0, std::nullopt, false);
    _validate_int(max_length, 0, std::nullopt, false);
    LengthBounds bounds;
    if (!min_length.is_null()) bounds.min = as_integer(min_length);
    if (!max_length.is_null()) bounds.max = as_integer(max_length);
    // Compared only when both are given: min 5 with max 3 throws a ValueFailure, while min 5 with
    // no max passes.
    if (bounds.min && bounds.max && *bounds.min > *bounds.max)
        throw ValueFailure("minimum length " + repr(min_length) +
                           " is greater than maximum length " + repr(max_length));
    return bounds;
}

}  // namespace typegate::detail
