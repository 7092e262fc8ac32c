/*
 * Table-driven tests for the text and byte-string checkers. Each case row pairs checker options
 * with an input value and the expected outcome. The first two tests hand every row to
 * expect_both_forms together with strings_marker(). The third test wraps checker construction in
 * lambdas and passes them to outcome_of, so that bad options are judged when the checker is built.
 * The last test compares each checker's repr() with its printed form.
 */
#include <gtest/gtest.h>

#include "outcome.hpp"
#include "typegate/typegate.hpp"

using namespace typegate;
using namespace typegate::testing;

namespace {

// The same data appears as text in the first test and wrapped in Bytes in the second, so one value
// shows both length units: 2 characters and 4 bytes.
const char* const TWO_CYRILLIC = "\xd0\xb0\xd0\xb1";  // two letters, four bytes

}  // namespace

// The pattern rows pin down match semantics. "a|ab" on "ab" fails because the first alternative
// matches "a" at the start and falls short of the end. "ab|a" passes because its first alternative
// already spans the whole string.
TEST(ValidateText, TypesLengthsInCharactersAndPatterns) {
    // An anonymous struct array keeps every row in one place as options, value and expected
    // outcome, so a new case is one more brace-initialised line.
    const struct {
        TextOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, "", OK},
        {{}, Bytes{"ab"}, type_failure("expected unicode string, but value is of type 'bytes'")},
        {{}, 1, type_failure("expected unicode string, but value is of type 'int'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.min_length = 5, .pattern = "x", .required = false}, nullptr, OK},
        {{.min_length = 2, .max_length = 2}, TWO_CYRILLIC, OK},
        {{.min_length = 3},
         TWO_CYRILLIC,
         value_failure("expected at least 3 characters, but string is only 2 characters long")},
        {{.max_length = 1},
         TWO_CYRILLIC,
         value_failure("expected at most 1 characters, but string is 2 characters long")},
        // The first match at the start must reach the end; no search for another full match.
        {{.pattern = "a|ab"}, "ab", value_failure("string did not match pattern")},
        {{.pattern = "ab|a"}, "ab", OK},
        {{.pattern = "b"}, "ab", value_failure("string did not match pattern")},
        {{.pattern = "a"}, "ab", value_failure("string did not match pattern")},
        {{.pattern = "[a-z]+"}, "abc", OK},
        {{.pattern = Regex("ab|a")}, "ab", OK},
        {{.pattern = Regex("a|ab")}, "ab", value_failure("string did not match pattern")},
        // Patterns see characters, not bytes.
        {{.pattern = "..", .required = true}, TWO_CYRILLIC, OK},
        {{.pattern = "\xd0\xb0[\xd0\xb0-\xd1\x8f]"}, TWO_CYRILLIC, OK},
        // Length bounds come before the pattern.
        {{.max_length = 1, .pattern = "x"},
         "ab",
         value_failure("expected at most 1 characters, but string is 2 characters long")},
    };
    // The marker argument is the same for every row; only the options, value and expected outcome
    // vary.
    for (const auto& c : cases)
        expect_both_forms(validate_text, strings_marker(), c.options, c.value, c.expected);
}

// Byte lengths count raw bytes, so the four-byte value meets min_length = max_length = 4 here,
// while as text it has length 2.
TEST(ValidateBytes, TypesAndLengthsInBytes) {
    const struct {
        BytesOptions options;
        Value value;
        Outcome expected;
    } cases[] = {
        {{}, Bytes{""}, OK},
        {{}, "ab", type_failure("expected byte string, but value is of type 'str'")},
        {{}, nullptr, type_failure("required value is None")},
        {{.max_length = 0, .required = false}, nullptr, OK},
        {{.min_length = 4, .max_length = 4}, Bytes{TWO_CYRILLIC}, OK},
        {{.min_length = 5},
         Bytes{"abcd"},
         value_failure("expected at least 5 bytes, but bytestring contains only 4")},
        {{.max_length = 3},
         Bytes{"abcd"},
         value_failure("expected at most 3 bytes, but bytestring contains 4")},
    };
    for (const auto& c : cases)
        expect_both_forms(validate_bytes, strings_marker(), c.options, c.value, c.expected);
}

// Some lambdas pass a valid value as well as options, which shows that an option fault wins
// whatever the value. The min_length = true, max_length = true row shows that bool is accepted
// where an int length is expected.
TEST(StringCheckers, OptionFailuresComeWhenTheCheckerIsMade) {
    const struct {
        std::function<void()> make;
        Outcome expected;
    } cases[] = {
        {[] { validate_text({.min_length = -1}); },
         value_failure("expected value of at least 0, but got -1")},
        {[] { validate_text({.max_length = 1.5}); },
         type_failure("expected 'int', but value is of type 'float'")},
        {[] { validate_text("ok", {.min_length = 3, .max_length = 2}); },
         value_failure("minimum length 3 is greater than maximum length 2")},
        {[] { validate_text({.required = "yes"}); },
         type_failure("expected 'bool', but value is of type 'str'")},
        {[] { validate_text({.pattern = 5}); },
         type_failure("expected compiled regex or string, but pattern is of type 'int'")},
        {[] { validate_text(nullptr, {.pattern = Bytes{"a"}, .required = false}); },
         type_failure("expected compiled regex or string, but pattern is of type 'bytes'")},
        {[] { validate_text({.min_length = true, .max_length = true}); }, OK},
        {[] { validate_bytes({.min_length = -1}); },
         value_failure("expected value of at least 0, but got -1")},
        {[] { validate_bytes(Bytes{}, {.min_length = 2, .max_length = 1}); },
         value_failure("minimum length 2 is greater than maximum length 1")},
        {[] { validate_bytes({.required = nullptr}); }, type_failure("required value is None")},
    };
    // The row index is streamed into the failure message so that a failing case can be found in
    // the table.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outcome_of(cases[i].make), cases[i].expected) << i;
    // An unbalanced pattern is checked apart from the table: the std::regex_error is expected to
    // escape the checker's construction directly.
    EXPECT_THROW(validate_text({.pattern = "("}), std::regex_error);
}

// Only options that were given are printed. A string pattern appears quoted as given, a Regex
// pattern appears as regex('...'), and required appears as False.
TEST(StringCheckers, PrintableFormsShowThePatternAsGiven) {
    const struct {
        CheckerPtr checker;
        const char* printed;
    } cases[] = {
        {validate_text(), "validate_text()"},
        {validate_text({.min_length = 1, .max_length = 8, .pattern = "ab|a", .required = false}),
         "validate_text(min_length=1, max_length=8, pattern='ab|a', required=False)"},
        {validate_text({.pattern = Regex("[0-9]+")}), "validate_text(pattern=regex('[0-9]+'))"},
        {validate_bytes(), "validate_bytes()"},
        {validate_bytes({.max_length = 4, .required = false}),
         "validate_bytes(max_length=4, required=False)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.checker->repr(), c.printed);
}
