// Checkers of text strings and byte strings.
#pragma once

#include <variant>

#include "typegate/checker.hpp"
#include "typegate/regex.hpp"
#include "typegate/value.hpp"

namespace typegate {

// This module's "no value given" marker, made once: the default value of its checkers.
const Value& strings_marker();

// A pattern as text (compiled when the checker is made) or already compiled; any other
// value is refused with a type failure.
using PatternOption = std::variant<Value, Regex>;

struct TextOptions {
    Value min_length{};
    Value max_length{};
    PatternOption pattern{};
    Value required = true;
};

struct BytesOptions {
    Value min_length{};
    Value max_length{};
    Value required = true;
};

// Text only; lengths count characters (Unicode code points), bounds inclusive.
CheckerPtr validate_text(const Value& value = strings_marker(), const TextOptions& options = {});
CheckerPtr validate_text(const TextOptions& options);

// Byte strings only; lengths count bytes, bounds inclusive.
CheckerPtr validate_bytes(const Value& value = strings_marker(), const BytesOptions& options = {});
CheckerPtr validate_bytes(const BytesOptions& options);

}  // namespace typegate
