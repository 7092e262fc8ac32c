/*
 * Tests the int, float and bool checkers. Each table case runs both directly and through a checker
 * object, comparing kind and message. Bounds are inclusive, and a boolean counts as an int but not
 * as a float. Infinity and NaN fail unless allowed, and an allowed infinity still meets the
 * bounds. Option checks happen when a checker is made, before any value. The printed form names
 * non-default options in order, and each module's marker is a separate value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "outcome.hpp"
#include "typegate/typegate.hpp"

using namespace typegate;
using namespace typegate::testing;

namespace {

// Shared constants for the cases that test infinity and NaN, both as values and as bounds.
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Min and max of 5 admit exactly 5. A boolean is compared as an integer and printed True. A bound
// beyond 32 bits, -100000000000, is kept and printed exactly.
TEST(ValidateInt, TypesNullAndInclusiveBounds) {
    const struct {
        IntOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, 7, OK},
        {{}, true, OK},  // a boolean counts as an integer
        {{}, 1.0, type_failure("expected 'int', but value is of type 'float'")},
        {{}, "1", type_failure("expected 'int', but value is of type 'str'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.min_value = 1, .max_value = 2, .required = false}, nullptr, OK},
        {{.required = false}, "x", type_failure("expected 'int', but value is of type 'str'")},
        {{.min_value = 5, .max_value = 5}, 5, OK},
        {{.min_value = 5, .max_value = 5},
         4,
         value_failure("expected value of at least 5, but got 4")},
        {{.min_value = 5, .max_value = 5},
         6,
         value_failure("expected value of at most 5, but got 6")},
        {{.min_value = 2}, true, value_failure("expected value of at least 2, but got True")},
        {{.min_value = -100000000000LL},
         -100000000001LL,
         value_failure("expected value of at least -100000000000, but got -100000000001")},
    };
    // Each case runs twice, once directly and once through a checker made with numbers_marker().
    for (const auto& c : cases)
        expect_both_forms(validate_int, numbers_marker(), c.options, c.value, c.expected);
}

// NaN fails with its own message and infinity fails unless allow_infinite is set. An allowed NaN
// passes even with a minimum set. Neither an int nor a bool is accepted as a float.
TEST(ValidateFloat, TypesFinitenessAndBounds) {
    const struct {
        FloatOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, 1.0, OK},
        {{}, 1, type_failure("expected 'float', but value is of type 'int'")},
        {{}, false, type_failure("expected 'float', but value is of type 'bool'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.min_value = 1.0, .required = false}, nullptr, OK},
        {{}, INF, value_failure("expected finite value, but got inf")},
        {{}, -INF, value_failure("expected finite value, but got -inf")},
        {{}, NaN, value_failure("expected valid float, but got nan")},
        {{.allow_infinite = true}, INF, OK},
        // Allowed infinity still meets the bounds afterwards.
        {{.max_value = 10.0, .allow_infinite = true},
         INF,
         value_failure("expected value of at most 10.0, but got inf")},
        {{.min_value = 0.0, .allow_nan = true}, NaN, OK},
        {{.min_value = -1.5, .max_value = 2.5}, -1.5, OK},
        {{.min_value = -1.5, .max_value = 2.5}, 2.5, OK},
        {{.min_value = -1.5}, -2.0, value_failure("expected value of at least -1.5, but got -2.0")},
        {{.max_value = 2.5}, 1e22, value_failure("expected value of at most 2.5, but got 1e+22")},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_float, numbers_marker(), c.options, c.value, c.expected);
}

// Only true and false pass; the int 1 is refused although a boolean counts as an int elsewhere.
TEST(ValidateBool, OnlyBooleans) {
    const struct {
        RequiredOption options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, true, OK},
        {{}, false, OK},
        {{}, 1, type_failure("expected 'bool', but value is of type 'int'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.required = false}, nullptr, OK},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_bool, numbers_marker(), c.options, c.value, c.expected);
}

// Each case only makes a checker or checks with bad options. Minimum above maximum, a wrong bound
// type and a non-boolean flag fail at once. NaN is refused as a float bound, but infinite bounds
// are accepted.
TEST(NumberCheckers, OptionFailuresComeWhenTheCheckerIsMadeBeforeTheValue) {
    const struct {
        std::function<void()> make;
        Outcome expected;
    } cases[] = {
        {[] { validate_int({.min_value = 1.0}); },
         type_failure("expected 'int', but value is of type 'float'")},
        {[] { validate_int({.max_value = "5"}); },
         type_failure("expected 'int', but value is of type 'str'")},
        {[] { validate_int({.min_value = 3, .max_value = 2}); },
         value_failure("minimum value 3 is greater than maximum value 2")},
        {[] { validate_int({.required = 1}); },
         type_failure("expected 'bool', but value is of type 'int'")},
        {[] { validate_int({.required = nullptr}); }, type_failure("required value is None")},
        // The direct form fails on its options even for a value that would pass or is null.
        {[] { validate_int(nullptr, {.min_value = 3, .max_value = 2, .required = false}); },
         value_failure("minimum value 3 is greater than maximum value 2")},
        {[] { validate_float({.min_value = 0}); },
         type_failure("expected 'float', but value is of type 'int'")},
        {[] { validate_float({.max_value = NaN}); },
         value_failure("expected valid float, but got nan")},
        {[] { validate_float({.min_value = 2.0, .max_value = 1.0}); },
         value_failure("minimum value 2.0 is greater than maximum value 1.0")},
        {[] { validate_float({.min_value = -INF, .max_value = INF}); }, OK},
        {[] { validate_float({.allow_infinite = "yes"}); },
         type_failure("expected 'bool', but value is of type 'str'")},
        {[] { validate_float({.allow_nan = 0}); },
         type_failure("expected 'bool', but value is of type 'int'")},
        {[] { validate_float(1.0, {.required = 1.0}); },
         type_failure("expected 'bool', but value is of type 'float'")},
        {[] { validate_bool(true, {.required = "no"}); },
         type_failure("expected 'bool', but value is of type 'str'")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outcome_of(cases[i].make), cases[i].expected) << i;
}

// Each non-default option prints as name=value in the order of the options struct. Options equal
// to their defaults, such as required=true or allow_infinite=false, are omitted. Float bounds
// print in format_number's form, as 1e-05.
TEST(NumberCheckers, PrintableFormsNameNonDefaultOptionsInOrder) {
    const struct {
        CheckerPtr checker;
        const char* printed;
    } cases[] = {
        {validate_int(), "validate_int()"},
        {validate_int({.min_value = 1, .max_value = 5}), "validate_int(min_value=1, max_value=5)"},
        {validate_int({.max_value = true, .required = false}),
         "validate_int(max_value=True, required=False)"},
        {validate_int({.required = true}), "validate_int()"},
        {validate_float(), "validate_float()"},
        {validate_float(
             {.min_value = 0.0, .allow_infinite = true, .allow_nan = true, .required = false}),
         "validate_float(min_value=0.0, allow_infinite=True, allow_nan=True, required=False)"},
        {validate_float({.max_value = 1e-05, .allow_infinite = false}),
         "validate_float(max_value=1e-05)"},
        {validate_bool(), "validate_bool()"},
        {validate_bool({.required = false}), "validate_bool(required=False)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.checker->repr(), c.printed);
}

// Markers differ by module, so another module's marker is just a value to this checker and is
// refused as the type OptionalArgument.
TEST(NumberCheckers, EachModuleHasItsOwnMarkerWhichIsAValueElsewhere) {
    EXPECT_TRUE(numbers_marker().is_marker());
    EXPECT_EQ(numbers_marker(), numbers_marker());
    EXPECT_NE(numbers_marker(), strings_marker());
    EXPECT_EQ(outcome_of([] { validate_int(strings_marker()); }),
              type_failure("expected 'int', but value is of type 'OptionalArgument'"));
}

// The underscore-prefixed functions take their options as plain arguments and check a value at
// once, without building a checker object.
TEST(PlainBodies, CheckWithoutMakingAChecker) {
    EXPECT_EQ(outcome_of([] { _validate_int(-1, 0); }),
              value_failure("expected value of at least 0, but got -1"));
    EXPECT_EQ(outcome_of([] { _validate_int(nullptr, 0, 1, false); }), OK);
    EXPECT_EQ(outcome_of([] { _validate_bool(1); }),
              type_failure("expected 'bool', but value is of type 'int'"));
}
