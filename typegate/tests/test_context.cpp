// How failures of entries travel out of nested containers.
#include <gtest/gtest.h>

#include "outcome.hpp"
#include "typegate/typegate.hpp"

using namespace typegate;
using namespace typegate::testing;

namespace {

// Message of each failure along the cause chain, outermost first.
std::vector<std::string> cause_chain(std::exception_ptr failure) {
    // Each link is rethrown and caught as Failure to read its message and its next cause, until
    // cause() is null.
    std::vector<std::string> messages;
    while (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Failure& f) {
            messages.emplace_back(f.what());
            failure = f.cause();
        }
    }
    return messages;
}

// Captures whatever the check throws, of any type, so exact types and cause chains can be
// inspected afterwards; nullptr when the check passes.
std::exception_ptr failure_of(const std::function<void()>& check) {
    try {
        check();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A class derived from ValueFailure, used to show that container context is added only to the
// exact failure kinds, not to classes derived from them.
class NarrowFailure : public ValueFailure {
public:
    using ValueFailure::ValueFailure;
};

}  // namespace

TEST(Context, NestsOutermostFirstKeepingKindAndCauses) {
    const CheckerPtr checker = validate_list(
        {.validator = validate_structure({.schema = StructureSchema{{"n", validate_int()}}})});
    Map good, bad;
    good.set("n", 1);
    bad.set("n", "x");
    // The item at position 1 fails inside the structure checker, so three messages nest: the list
    // adds the position, the structure adds the key, and the int checker gives the innermost.
    const auto failure = failure_of([&] { (*checker)(List{good, bad}); });
    EXPECT_EQ(cause_chain(failure),
              (std::vector<std::string>{
                  "invalid item at position 1: invalid value for key 'n': expected 'int', "
                  "but value is of type 'str'",
                  "invalid value for key 'n': expected 'int', but value is of type 'str'",
                  "expected 'int', but value is of type 'str'",
              }));
    // The outermost failure keeps the kind of the innermost one, so this one is still a
    // TypeFailure.
    EXPECT_THROW(std::rethrow_exception(failure), TypeFailure);

    // A key failure stays a key failure on its way out.
    EXPECT_EQ(outcome_of([&] { (*checker)(List{Map{}}); }),
              key_failure("invalid item at position 0: dictionary missing expected key: 'n'"));
    // A tuple index and a list position stack in the same way, and a value failure stays a value
    // failure through both.
    EXPECT_EQ(outcome_of([] {
                  validate_tuple(Tuple{{List{1, -1}}},
                                 {.schema = TupleSchema{validate_list(
                                      {.validator = validate_int({.min_value = 0})})}});
              }),
              value_failure("invalid value at index 0: invalid item at position 1: expected value "
                            "of at least 0, but got -1"));
}

TEST(Context, OnlyTheThreeKindsThemselvesGetContext) {
    const CheckerPtr narrow =
        make_checker([](const Value&) { throw NarrowFailure("narrow"); }, "narrow()");
    const CheckerPtr foreign =
        make_checker([](const Value&) { throw std::out_of_range("foreign"); }, "foreign()");
    const CheckerPtr plain = validate_int({.min_value = 0});
    Map one;
    one.set(1, 1);
    // Each container runs the given checker on one entry holding 1, including as the key and as
    // the value of the map {1: 1}.
    const struct {
        const char* label;
        std::function<void(const CheckerPtr&)> run;
    } containers[] = {
        {"list", [](const CheckerPtr& c) { validate_list(List{1}, {.validator = c}); }},
        {"set", [](const CheckerPtr& c) { validate_set(Set{{1}}, {.validator = c}); }},
        {"tuple",
         [](const CheckerPtr& c) { validate_tuple(Tuple{{1}}, {.schema = TupleSchema{c}}); }},
        {"mapping key", [&](const CheckerPtr& c) { validate_mapping(one, {.key_validator = c}); }},
        {"mapping value",
         [&](const CheckerPtr& c) { validate_mapping(one, {.value_validator = c}); }},
        {"structure",
         [&](const CheckerPtr& c) {
             validate_structure(one, {.schema = StructureSchema{{1, c}}});
         }},
    };
    // For each container: a derived failure passes out unwrapped with no cause, a foreign
    // exception passes out as it is, and 1 passes validate_int(min_value=0).
    for (const auto& container : containers) {
        SCOPED_TRACE(container.label);
        try {
            container.run(narrow);
            ADD_FAILURE() << "no failure";
        } catch (const NarrowFailure& f) {
            EXPECT_STREQ(f.what(), "narrow");
            EXPECT_EQ(f.cause(), nullptr);
        }
        EXPECT_THROW(container.run(foreign), std::out_of_range);
        EXPECT_NO_THROW(container.run(plain));
    }
}

TEST(Context, SetEntriesFailUnchanged) {
    // Set entries get no position prefix, so the chain holds only the entry checker's own message.
    const auto failure = failure_of([] {
        validate_set(Set{{1, -1}}, {.validator = validate_int({.min_value = 0})});
    });
    EXPECT_EQ(cause_chain(failure),
              std::vector<std::string>{"expected value of at least 0, but got -1"});
}

TEST(Context, AFailingEntryEndsTheCheck) {
    int calls = 0;
    const CheckerPtr counting = make_checker(
        [&](const Value& v) {
            ++calls;
            validate_int(v);
        },
        "counting()");
    // The list stops at the first failing item, "x" at position 1. Items 3 and 4 are never
    // checked, which leaves the counter at 2.
    EXPECT_THROW(validate_list(List{1, "x", 3, 4}, {.validator = counting}), TypeFailure);
    EXPECT_EQ(calls, 2);
    // The name given to make_checker is what the container prints for its entry checker.
    EXPECT_EQ(validate_list({.validator = counting})->repr(),
              "validate_list(validator=counting())");
}

TEST(Marker, PrintsAsOptionalAndIsNeverSerialised) {
    EXPECT_EQ(repr(sequences_marker()), "<optional>");
    Map keyed_by_marker;
    // The marker as a map key shows that keys are searched for markers as well as values.
    keyed_by_marker.set(mappings_marker(), 1);
    // Markers from four different modules, buried in lists, maps and tuples, all fail with the
    // same message.
    const Value holding[] = {numbers_marker(), List{1, List{dates_marker()}}, keyed_by_marker,
                             Tuple{{strings_marker()}}};
    for (const auto& value : holding)
        EXPECT_EQ(outcome_of([&] { check_serialisable(value); }),
                  type_failure("cannot serialise the optional-argument marker <optional>"))
            << repr(value);
    // Ordinary values, including null and an empty map, serialise without failure.
    EXPECT_EQ(outcome_of([] { check_serialisable(List{1, "a", nullptr, Map{}}); }), OK);
}
