/*
 * Builds the integer, float and boolean checkers. Each public function passes its value and this
 * module's marker to check_or_make: given a value, it checks it and returns nullptr; given the
 * marker, it builds the checker object from the options. Each checker's constructor first checks
 * its own options with the same routines it later applies to values. It then keeps the raw options
 * for repr, and the converted bounds and flags for checking. A check runs null handling, type,
 * special float values, then the lower and upper bound, and stops at the first failure thrown.
 */
#include "numbers.hpp"

#include <cmath>

#include "call_form.hpp"
#include "common_checks.hpp"
#include "failure.hpp"
#include "number_format.hpp"

namespace typegate {

using detail::as_integer;
using detail::checked_flag;
using detail::null_ends_check;
using detail::quoted_type_name;

// The static is built on the first call and returned by reference, so every default argument and
// every call gets the very same object.
const Value& numbers_marker() {
    static const Value marker = make_optional_argument_default();
    return marker;
}

// Steps run in order: null handling, type, lower bound, upper bound. A bool passes the type check
// and is then compared through its as_integer value like any integer.
void _validate_int(const Value& value, std::optional<std::int64_t> min_value,
                   std::optional<std::int64_t> max_value, bool required) {
    if (null_ends_check(value, required)) return;
    if (!value.is<std::int64_t>() && !value.is<bool>())
        throw TypeFailure("expected 'int', but value is of type " + quoted_type_name(value));
    const std::int64_t number = as_integer(value);
    // Bounds are inclusive: with min_value 1, a value of 1 passes and 0 throws "expected value of
    // at least 1, but got 0".
    if (min_value && number < *min_value)
        throw ValueFailure("expected value of at least " + format_number(*min_value) +
                           ", but got " + repr(value));
    if (max_value && number > *max_value)
        throw ValueFailure("expected value of at most " + format_number(*max_value) + ", but got " +
                           repr(value));
}

// No conversion is tried, so an integer 1 fails here with a TypeFailure.
void _validate_bool(const Value& value, bool required) {
    if (null_ends_check(value, required)) return;
    if (!value.is<bool>())
        throw TypeFailure("expected 'bool', but value is of type " + quoted_type_name(value));
}

namespace {

// Infinity and NaN are tested before the bounds because NaN compares false with any bound and
// would pass both bound checks. An allowed infinity still meets the bounds: with max_value 10.0,
// inf fails the upper bound.
void check_float(const Value& value, std::optional<double> min_value,
                 std::optional<double> max_value, bool allow_infinite, bool allow_nan,
                 bool required) {
    if (null_ends_check(value, required)) return;
    if (!value.is<double>())
        throw TypeFailure("expected 'float', but value is of type " + quoted_type_name(value));
    const double number = value.as<double>();
    if (std::isinf(number) && !allow_infinite)
        throw ValueFailure("expected finite value, but got " + format_number(number));
    if (std::isnan(number) && !allow_nan)
        throw ValueFailure("expected valid float, but got " + format_number(number));
    if (min_value && number < *min_value)
        throw ValueFailure("expected value of at least " + format_number(*min_value) +
                           ", but got " + format_number(number));
    if (max_value && number > *max_value)
        throw ValueFailure("expected value of at most " + format_number(*max_value) + ", but got " +
                           format_number(number));
}

// Null means the option was left out. Any other value goes through convert, which the constructors
// call only after that option has passed its type check.
template <class T>
std::optional<T> present(const Value& option, T (*convert)(const Value&)) {
    return option.is_null() ? std::nullopt : std::optional<T>(convert(option));
}

double as_double(const Value& value) {
    return value.as<double>();
}

// Marked noreturn so the constructors need no path after it. The message shows the options as
// given, through repr.
[[noreturn]] void fail_bound_order(const Value& min_value, const Value& max_value) {
    throw ValueFailure("minimum value " + repr(min_value) + " is greater than maximum value " +
                       repr(max_value));
}

class IntChecker final : public Checker {
public:
    explicit IntChecker(const IntOptions& options) : options_(options) {
        // Each bound goes through the value check itself with required false, so an absent bound
        // is let through and a non-integer one throws TypeFailure before as_integer converts it.
        _validate_int(options.min_value, std::nullopt, std::nullopt, false);
        _validate_int(options.max_value, std::nullopt, std::nullopt, false);
        min_ = present(options.min_value, as_integer);
        max_ = present(options.max_value, as_integer);
        // Equal bounds are allowed. With min_value 5 and max_value 1, construction throws, before
        // any value is checked.
        if (min_ && max_ && *min_ > *max_) fail_bound_order(options.min_value, options.max_value);
        required_ = checked_flag(options.required);
    }

    void operator()(const Value& value) const override {
        _validate_int(value, min_, max_, required_);
    }

    // Only the options that were given appear; required is printed only when it is false, the
    // non-default case.
    std::string repr() const override {
        return CallForm("validate_int")
            .option_if_present("min_value", options_.min_value)
            .option_if_present("max_value", options_.max_value)
            .option_if(!required_, "required", options_.required)
            .str();
    }

private:
    IntOptions options_;
    std::optional<std::int64_t> min_, max_;
    bool required_ = true;
};

class FloatChecker final : public Checker {
public:
    explicit FloatChecker(const FloatOptions& options) : options_(options) {
        // Bounds may be infinite but not NaN.
        check_float(options.min_value, std::nullopt, std::nullopt, true, false, false);
        check_float(options.max_value, std::nullopt, std::nullopt, true, false, false);
        min_ = present(options.min_value, as_double);
        max_ = present(options.max_value, as_double);
        // NaN bounds were refused just above, so this comparison is meaningful; infinite bounds
        // compare as usual.
        if (min_ && max_ && *min_ > *max_) fail_bound_order(options.min_value, options.max_value);
        allow_infinite_ = checked_flag(options.allow_infinite);
        allow_nan_ = checked_flag(options.allow_nan);
        required_ = checked_flag(options.required);
    }

    void operator()(const Value& value) const override {
        check_float(value, min_, max_, allow_infinite_, allow_nan_, required_);
    }

    // The allow flags are printed only when true, their non-default state.
    std::string repr() const override {
        return CallForm("validate_float")
            .option_if_present("min_value", options_.min_value)
            .option_if_present("max_value", options_.max_value)
            .option_if(allow_infinite_, "allow_infinite", options_.allow_infinite)
            .option_if(allow_nan_, "allow_nan", options_.allow_nan)
            .option_if(!required_, "required", options_.required)
            .str();
    }

private:
    FloatOptions options_;
    std::optional<double> min_, max_;
    bool allow_infinite_ = false;
    bool allow_nan_ = false;
    bool required_ = true;
};

class BoolChecker final : public Checker {
public:
    explicit BoolChecker(const RequiredOption& options)
        : required_(checked_flag(options.required)) {}

    void operator()(const Value& value) const override { _validate_bool(value, required_); }

    std::string repr() const override {
        // Because required shows only when false, the literal false prints the same as the stored
        // option would.
        return CallForm("validate_bool").option_if(!required_, "required", false).str();
    }

private:
    bool required_ = true;
};

}  // namespace

CheckerPtr validate_int(const Value& value, const IntOptions& options) {
    return check_or_make<IntChecker>(value, numbers_marker(), options);
}
// Passing the marker makes this overload always return the checker object rather than check a
// value.
CheckerPtr validate_int(const IntOptions& options) {
    return validate_int(numbers_marker(), options);
}

CheckerPtr validate_float(const Value& value, const FloatOptions& options) {
    return check_or_make<FloatChecker>(value, numbers_marker(), options);
}
CheckerPtr validate_float(const FloatOptions& options) {
    return validate_float(numbers_marker(), options);
}

CheckerPtr validate_bool(const Value& value, const RequiredOption& options) {
    return check_or_make<BoolChecker>(value, numbers_marker(), options);
}
CheckerPtr validate_bool(const RequiredOption& options) {
    return validate_bool(numbers_marker(), options);
}

}  // namespace typegate
