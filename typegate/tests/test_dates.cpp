/*
 * Tests the date and datetime checkers, each case run both directly and through a checker object
 * by expect_both_forms. To each checker, a date and a datetime are different types. A datetime
 * without a time zone is a value failure rather than a type failure. Null passes only when
 * required is false. The required option must itself be a boolean, and it is printed only when it
 * is false.
 */
#include <gtest/gtest.h>

#include "outcome.hpp"
#include "typegate/typegate.hpp"

using namespace typegate;
using namespace typegate::testing;

namespace {

const Date DAY{2024, 2, 29};
// The empty last field gives the datetime without a time zone that validate_datetime refuses.
const DateTime NAIVE{DAY, 12, 30, 0, 0, std::nullopt};
const DateTime AT_UTC{DAY, 12, 30, 0, 0, 0};
const DateTime AT_MINUS_0330{DAY, 12, 30, 0, 0, -210};

}  // namespace

TEST(ValidateDate, DatesOnlyNeverDateTimes) {
    const struct {
        RequiredOption options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, DAY, OK},
        {{}, AT_UTC, type_failure("expected 'date', but value is of type 'datetime'")},
        {{}, "2024-02-29", type_failure("expected 'date', but value is of type 'str'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.required = false}, nullptr, OK},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_date, dates_marker(), c.options, c.value, c.expected);
}

TEST(ValidateDateTime, DateTimesWithATimeZoneOnly) {
    const struct {
        RequiredOption options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, AT_UTC, OK},
        {{}, AT_MINUS_0330, OK},
        {{}, NAIVE, value_failure("datetime object is missing timezone")},
        {{}, DAY, type_failure("expected 'datetime', but value is of type 'date'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.required = false}, nullptr, OK},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_datetime, dates_marker(), c.options, c.value, c.expected);
}

TEST(DateCheckers, RequiredMustBeABooleanAndIsPrintedWhenFalse) {
    // Options are checked when the checker is made, so a non-boolean required fails even alongside
    // a valid date.
    EXPECT_EQ(outcome_of([] { validate_date(DAY, {.required = 1}); }),
              type_failure("expected 'bool', but value is of type 'int'"));
    EXPECT_EQ(outcome_of([] { validate_datetime({.required = nullptr}); }),
              type_failure("required value is None"));
    EXPECT_EQ(validate_date()->repr(), "validate_date()");
    EXPECT_EQ(validate_datetime({.required = false})->repr(), "validate_datetime(required=False)");
}
