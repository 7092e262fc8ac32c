/*
 * Tests the two map checkers. validate_mapping checks the type and then, when given, each key
 * followed by its value in the map's own order, adding the key to any failure. validate_structure
 * checks each schema key in schema order: present or a key failure, then its value. After that it
 * refuses keys outside the schema unless allow_extra is set. Table cases run in both forms, while
 * separate tests show that bad options fail when a checker is made and how checkers print.
 */
#include <gtest/gtest.h>

#include "outcome.hpp"
#include "typegate/typegate.hpp"

using namespace typegate;
using namespace typegate::testing;

namespace {

// Builds a Map by set() in the given order; that insertion order is what the mapping checker walks
// and what messages list.
Map map_of(std::initializer_list<MapEntry> entries) {
    Map map;
    for (const auto& e : entries) map.set(e.key, e.value);
    return map;
}

}  // namespace

// Key 2 is printed unquoted in its message, as an int, while text keys such as 'b' are quoted.
TEST(ValidateMapping, EachKeyThenItsValueInTheMapsOrder) {
    // Shared options for the cases that need both a key checker and a value checker.
    const MappingOptions text_to_int{.key_validator = validate_text(),
                                     .value_validator = validate_int()};
    const struct {
        MappingOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, Map{}, OK},
        {{}, map_of({{1, "x"}}), OK},
        {{}, List{}, type_failure("expected 'dict', but value is of type 'list'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.value_validator = validate_int(), .required = false}, nullptr, OK},
        {text_to_int, map_of({{"a", 1}, {"b", 2}}), OK},
        {text_to_int, map_of({{"a", 1}, {2, 2}}),
         type_failure("invalid key 2: expected unicode string, but value is of type 'int'")},
        {text_to_int, map_of({{"a", 1}, {"b", "x"}}),
         type_failure("invalid value for key 'b': expected 'int', but value is of type 'str'")},
        // The first entry's value fails before the second entry's key is looked at.
        {text_to_int, map_of({{"a", "x"}, {2, 2}}),
         type_failure("invalid value for key 'a': expected 'int', but value is of type 'str'")},
        {{.value_validator = validate_int({.max_value = 9})},
         map_of({{"n", 10}}),
         value_failure("invalid value for key 'n': expected value of at most 9, but got 10")},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_mapping, mappings_marker(), c.options, c.value, c.expected);
}

// Missing keys are key failures, but unexpected keys are value failures, and they are all listed
// together in map order, for example 'c', 4.
TEST(ValidateStructure, SchemaKeysInOrderThenUnexpectedKeys) {
    // Schema order is a then b, which decides which failure is reported when both keys have
    // problems.
    const StructureSchema schema{{"a", validate_int()}, {"b", validate_text()}};
    const struct {
        StructureOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, Map{}, OK},
        {{}, map_of({{"x", 1}}), OK},  // without a schema only the type counts
        {{}, List{}, type_failure("expected 'dict' but value is of type 'list'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.schema = schema, .required = false}, nullptr, OK},
        {{.schema = schema}, map_of({{"b", "x"}, {"a", 1}}), OK},
        {{.schema = schema},
         map_of({{"a", 1}}),
         key_failure("dictionary missing expected key: 'b'")},
        {{.schema = schema},
         map_of({{"b", "x"}}),
         key_failure("dictionary missing expected key: 'a'")},
        // a's value fails before b is found missing.
        {{.schema = schema},
         map_of({{"a", "x"}}),
         type_failure("invalid value for key 'a': expected 'int', but value is of type 'str'")},
        {{.schema = schema},
         map_of({{"a", 1}, {"b", "x"}, {"c", 2}}),
         value_failure("dictionary contains unexpected keys: 'c'")},
        {{.schema = schema},
         map_of({{"c", 2}, {"a", 1}, {"b", "x"}, {4, 2}}),
         value_failure("dictionary contains unexpected keys: 'c', 4")},
        {{.schema = schema, .allow_extra = true}, map_of({{"a", 1}, {"b", "x"}, {"c", 2}}), OK},
        // Values are checked before extra keys are looked for.
        {{.schema = schema},
         map_of({{"a", 1}, {"b", 2}, {"c", 3}}),
         type_failure(
             "invalid value for key 'b': expected unicode string, but value is of type 'int'")},
        {{.schema = StructureSchema{}},
         map_of({{"a", 1}}),
         value_failure("dictionary contains unexpected keys: 'a'")},
        {{.schema = StructureSchema{{1, validate_int()}}},
         Map{},
         key_failure("dictionary missing expected key: 1")},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_structure, mappings_marker(), c.options, c.value, c.expected);
}

TEST(ValidateStructure, KeepsItsOwnSchemaAndAKeyGivenTwiceKeepsItsLastChecker) {
    StructureSchema schema{{"a", validate_int()}};
    // The checker keeps its own copy of the schema, so the later changes neither add b nor swap
    // a's checker.
    const CheckerPtr checker = validate_structure({.schema = schema});
    schema.emplace_back("b", validate_int());
    schema[0].second = validate_text();
    EXPECT_EQ(outcome_of([&] { (*checker)(map_of({{"a", 1}})); }), OK);
    EXPECT_EQ(checker->repr(), "validate_structure(schema={'a': validate_int()})");

    // With a repeated key, the last checker wins while the key keeps the place of its first
    // appearance, as the printed form shows.
    const CheckerPtr twice = validate_structure(
        {.schema = StructureSchema{
             {"a", validate_int()}, {"b", validate_int()}, {"a", validate_text()}}});
    EXPECT_EQ(twice->repr(),
              "validate_structure(schema={'a': validate_text(), 'b': validate_int()})");
}

// Each case fails while the checker is being made, before any value is checked, including a schema
// entry that is null.
TEST(MappingCheckers, OptionFailuresComeWhenTheCheckerIsMadeBeforeTheValue) {
    const struct {
        std::function<void()> make;
        Outcome expected;
    } cases[] = {
        {[] { validate_mapping({.required = 1}); },
         type_failure("expected 'bool', but value is of type 'int'")},
        {[] { validate_mapping(Map{}, {.required = nullptr}); },
         type_failure("required value is None")},
        {[] { validate_structure({.allow_extra = "no"}); },
         type_failure("expected 'bool', but value is of type 'str'")},
        {[] { validate_structure(Map{}, {.required = 0.0}); },
         type_failure("expected 'bool', but value is of type 'float'")},
        {[] {
             validate_structure({.schema = StructureSchema{{"a", nullptr}}});
         },
         type_failure("schema entry for key 'a' is not a checker")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outcome_of(cases[i].make), cases[i].expected) << i;
}

// Options at their default are left out of the printed form, so allow_extra=false disappears, but
// an empty schema still prints as {}.
TEST(MappingCheckers, PrintableForms) {
    const struct {
        CheckerPtr checker;
        const char* printed;
    } cases[] = {
        {validate_mapping(), "validate_mapping()"},
        {validate_mapping({.key_validator = validate_text(),
                           .value_validator = validate_int({.min_value = 0}),
                           .required = false}),
         "validate_mapping(key_validator=validate_text(), "
         "value_validator=validate_int(min_value=0), required=False)"},
        {validate_mapping({.value_validator = validate_bool()}),
         "validate_mapping(value_validator=validate_bool())"},
        {validate_structure(), "validate_structure()"},
        {validate_structure(
             {.schema = StructureSchema{{"a", validate_int()}, {"b", validate_text()}},
              .allow_extra = true,
              .required = false}),
         "validate_structure(schema={'a': validate_int(), 'b': validate_text()}, allow_extra=True, "
         "required=False)"},
        {validate_structure({.schema = StructureSchema{}, .allow_extra = false}),
         "validate_structure(schema={})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.checker->repr(), c.printed);
}
