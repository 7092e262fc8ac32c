/*
 * Tests the list, set and tuple checkers. The list and set checkers check the type first, then
 * inclusive length bounds, then each entry with a single checker. A failing list item is reported
 * with its position, while a set entry's failure comes through unchanged. The tuple checker takes
 * either a fixed length or a schema with one checker per index, and the schema's size then sets
 * the length. A wrong length is a type failure. Separate tests show option checks when a checker
 * is made, and the printed forms.
 */
#include <gtest/gtest.h>

#include "outcome.hpp"
#include "typegate/typegate.hpp"

using namespace typegate;
using namespace typegate::testing;

namespace {

// Shared entry checker, made once and reused by several cases; its printed form appears inside the
// list checker's printed form.
const CheckerPtr NON_NEGATIVE = validate_int({.min_value = 0});

}  // namespace

// A boolean min_length counts as the integer 1. A failing item's message gives its zero-based
// position, and the kind of failure passes through.
TEST(ValidateList, TypeLengthsAndItemsWithTheirPosition) {
    const struct {
        CollectionOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, List{}, OK},
        {{}, Tuple{{1}}, type_failure("expected 'list', value is of type 'tuple'")},
        {{}, Set{{1}}, type_failure("expected 'list', value is of type 'set'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.validator = NON_NEGATIVE, .min_length = 3, .required = false}, nullptr, OK},
        {{.min_length = 2, .max_length = 3}, List{1, 2}, OK},
        {{.min_length = 2, .max_length = 3}, List{1, 2, 3}, OK},
        {{.min_length = 2, .max_length = 3},
         List{1},
         value_failure("expected at least 2 elements, but list contains only 1")},
        {{.min_length = 2, .max_length = 3},
         List{1, 2, 3, 4},
         value_failure("expected at most 3 elements, but list contains 4")},
        {{.min_length = true},
         List{},
         value_failure("expected at least 1 elements, but list contains only 0")},
        {{.validator = NON_NEGATIVE},
         List{3, 2, 1, -1},
         value_failure("invalid item at position 3: expected value of at least 0, but got -1")},
        {{.validator = NON_NEGATIVE},
         List{0, "1", -1},
         type_failure("invalid item at position 1: expected 'int', but value is of type 'str'")},
        // Lengths are checked before any item.
        {{.validator = NON_NEGATIVE, .max_length = 1},
         List{-1, -2},
         value_failure("expected at most 1 elements, but list contains 2")},
    };
    // Each case runs twice, once directly and once through a checker made with sequences_marker().
    for (const auto& c : cases)
        expect_both_forms(validate_list, sequences_marker(), c.options, c.value, c.expected);
}

// Set messages say "entries" where list messages say "elements", and a failing entry gets no
// prefix.
TEST(ValidateSet, TypeLengthsAndEntriesWithoutContext) {
    const struct {
        CollectionOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, Set{{1, 2}}, OK},
        {{}, List{1}, type_failure("expected 'set', but value is of type 'list'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.max_length = 0, .required = false}, nullptr, OK},
        {{.min_length = 2, .max_length = 2}, Set{{1, 2}}, OK},
        {{.min_length = 3},
         Set{{1, 2}},
         value_failure("expected at least 3 entries, but set contains only 2")},
        {{.max_length = 1},
         Set{{1, 2}},
         value_failure("expected at most 1 entries, but set contains 2")},
        {{.validator = NON_NEGATIVE},
         Set{{1, -1}},
         value_failure("expected value of at least 0, but got -1")},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_set, sequences_marker(), c.options, c.value, c.expected);
}

// With neither length nor schema set, a tuple of any length and contents passes. A negative length
// is accepted when the checker is made, and then no tuple matches it. An empty schema requires
// length 0.
TEST(ValidateTuple, LengthIsPartOfTheTypeAndEntriesFollowTheSchema) {
    // Three entries, so a tuple checked against this schema must have length 3 before any entry is
    // looked at.
    const TupleSchema schema{validate_int(), validate_text(), validate_float({.min_value = 0.0})};
    const struct {
        TupleOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, Tuple{}, OK},
        {{}, Tuple{{1, "a", nullptr}}, OK},
        {{}, List{1}, type_failure("expected 'tuple' but value is of type 'list'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.length = 5, .required = false}, nullptr, OK},
        {{.length = 2}, Tuple{{1, 2}}, OK},
        {{.length = 2},
         Tuple{{1}},
         type_failure("expected tuple of length 2 but value is of length 1")},
        {{.length = -1},
         Tuple{},
         type_failure("expected tuple of length -1 but value is of length 0")},
        {{.schema = schema}, Tuple{{1, "a", 2.5}}, OK},
        {{.schema = schema},
         Tuple{{1, "a"}},
         type_failure("expected tuple of length 3 but value is of length 2")},
        {{.schema = schema},
         Tuple{{1, "a", 2}},
         type_failure("invalid value at index 2: expected 'float', but value is of type 'int'")},
        {{.schema = schema},
         Tuple{{1, "a", -2.0}},
         value_failure("invalid value at index 2: expected value of at least 0.0, but got -2.0")},
        {{.schema = TupleSchema{}},
         Tuple{{1}},
         type_failure("expected tuple of length 0 but value is of length 1")},
    };
    // Each case runs twice, once directly and once through a checker made with sequences_marker().
    for (const auto& c : cases)
        expect_both_forms(validate_tuple, sequences_marker(), c.options, c.value, c.expected);
}

// Options fail before any value is looked at, so minimum above maximum fails even for a non-list
// or an allowed null. A negative length bound fails with the int checker's own message, and length
// with schema is a type failure.
TEST(SequenceCheckers, OptionFailuresComeWhenTheCheckerIsMadeBeforeTheValue) {
    const struct {
        std::function<void()> make;
        Outcome expected;
    } cases[] = {
        {[] { validate_list({.min_length = 3, .max_length = 2}); },
         value_failure("minimum length 3 is greater than maximum length 2")},
        {[] { validate_list("not a list", {.min_length = 3, .max_length = 2}); },
         value_failure("minimum length 3 is greater than maximum length 2")},
        {[] { validate_list(nullptr, {.min_length = 3, .max_length = 2, .required = false}); },
         value_failure("minimum length 3 is greater than maximum length 2")},
        {[] { validate_list({.min_length = -1}); },
         value_failure("expected value of at least 0, but got -1")},
        {[] { validate_list({.max_length = "2"}); },
         type_failure("expected 'int', but value is of type 'str'")},
        {[] { validate_list({.required = 0}); },
         type_failure("expected 'bool', but value is of type 'int'")},
        {[] { validate_set(Set{}, {.min_length = 1.0}); },
         type_failure("expected 'int', but value is of type 'float'")},
        {[] { validate_set({.required = nullptr}); }, type_failure("required value is None")},
        {[] { validate_tuple({.schema = TupleSchema{validate_int()}, .length = 1}); },
         type_failure("length and schema arguments are mutually exclusive")},
        {[] { validate_tuple({.length = 1.0}); },
         type_failure("expected 'int', but value is of type 'float'")},
        {[] {
             validate_tuple({.schema = TupleSchema{validate_int(), nullptr}});
         },
         type_failure("schema entry at index 1 is not a checker")},
        {[] { validate_tuple(Tuple{}, {.required = "yes"}); },
         type_failure("expected 'bool', but value is of type 'str'")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outcome_of(cases[i].make), cases[i].expected) << i;
}

// Entry checkers print nested inside their container. A schema prints as a tuple literal, with a
// trailing comma for one entry and () for none.
TEST(SequenceCheckers, PrintableFormsNestTheirEntryCheckers) {
    const struct {
        CheckerPtr checker;
        const char* printed;
    } cases[] = {
        {validate_list(), "validate_list()"},
        {validate_list({.validator = NON_NEGATIVE, .min_length = 1}),
         "validate_list(validator=validate_int(min_value=0), min_length=1)"},
        {validate_list({.max_length = 4, .required = false}),
         "validate_list(max_length=4, required=False)"},
        {validate_set(
             {.validator = validate_text(), .min_length = 0, .max_length = 3, .required = false}),
         "validate_set(validator=validate_text(), min_length=0, max_length=3, required=False)"},
        {validate_tuple(), "validate_tuple()"},
        {validate_tuple({.schema = TupleSchema{validate_int(), validate_list()}}),
         "validate_tuple(schema=(validate_int(), validate_list()))"},
        {validate_tuple({.schema = TupleSchema{validate_int()}}),
         "validate_tuple(schema=(validate_int(),))"},
        {validate_tuple({.schema = TupleSchema{}}), "validate_tuple(schema=())"},
        {validate_tuple({.length = 2, .required = false}),
         "validate_tuple(length=2, required=False)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.checker->repr(), c.printed);
}
