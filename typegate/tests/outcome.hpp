// What a check ended in, so that tables of cases can state kind and message together.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "typegate/checker.hpp"
#include "typegate/failure.hpp"

namespace typegate::testing {

// ok means the check returned without throwing. The other three kinds name which of the failure
// classes was caught.
enum class Kind { ok, type, value, key };

// Equality compares both kind and message, so a table case fails on either the wrong failure class
// or the wrong text.
struct Outcome {
    Kind kind = Kind::ok;
    std::string message;
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    // Indexed by the enum's underlying value, so this order must stay in step with the order of
    // Kind.
    static const char* names[] = {"ok", "type failure", "value failure", "key failure"};
    return out << names[static_cast<int>(o.kind)] << " \"" << o.message << "\"";
}

// Only the three failure classes are caught and turned into an Outcome that keeps what(). Any
// other exception passes out of this function, and a normal return gives OK.
inline Outcome outcome_of(const std::function<void()>& check) {
    try {
        check();
    } catch (const TypeFailure& f) {
        return {Kind::type, f.what()};
    } catch (const ValueFailure& f) {
        return {Kind::value, f.what()};
    } catch (const KeyFailure& f) {
        return {Kind::key, f.what()};
    }
    return {};
}

inline const Outcome OK{};
inline Outcome type_failure(std::string message) {
    return {Kind::type, std::move(message)};
}
inline Outcome value_failure(std::string message) {
    return {Kind::value, std::move(message)};
}
inline Outcome key_failure(std::string message) {
    return {Kind::key, std::move(message)};
}

// Runs one case in both forms: directly, and through the checker object made without a value.
template <class Options>
void expect_both_forms(CheckerPtr (*function)(const Value&, const Options&), const Value& marker,
                       const Options& options, const Value& value, const Outcome& expected) {
    // Given a real value, the direct form is expected to return nullptr rather than a checker; its
    // failure, if any, is caught and compared.
    EXPECT_EQ(outcome_of([&] { EXPECT_EQ(function(value, options), nullptr); }), expected)
        << repr(value) << " direct";
    // Passing the module's marker as the value asks for a checker object instead, which must then
    // give the same outcome on the value.
    const CheckerPtr checker = function(marker, options);
    ASSERT_NE(checker, nullptr) << repr(value);
    EXPECT_EQ(outcome_of([&] { (*checker)(value); }), expected)
        << repr(value) << " by " << checker->repr();
}

}  // namespace typegate::testing
