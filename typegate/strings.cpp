/*
 * Builds the text and byte-string checkers. Text length is counted with count_code_points, and
 * byte-string length in bytes. Both share the bounds and required handling from common_checks. A
 * text pattern arrives either compiled or as a value; the constructor turns it into an optional
 * Regex once, while the original option is kept so repr prints it the way it was given.
 */
#include "strings.hpp"

#include <optional>

#include "call_form.hpp"
#include "common_checks.hpp"
#include "failure.hpp"
#include "number_format.hpp"

namespace typegate {

using detail::checked_flag;
using detail::checked_length_bounds;
using detail::LengthBounds;
using detail::null_ends_check;
using detail::quoted_type_name;

const Value& strings_marker() {
    static const Value marker = make_optional_argument_default();
    return marker;
}

namespace {

// A compiled Regex is copied as it is, and a null value means no pattern. A string is compiled
// here, so a bad pattern throws std::regex_error when the checker is built, not on its first
// check. Any other type is a TypeFailure.
std::optional<Regex> checked_pattern(const PatternOption& pattern) {
    if (const auto* compiled = std::get_if<Regex>(&pattern)) return *compiled;
    const Value& given = std::get<Value>(pattern);
    if (given.is_null()) return std::nullopt;
    if (const auto* text = given.if_is<std::string>()) return Regex(*text);
    throw TypeFailure("expected compiled regex or string, but pattern is of type " +
                      quoted_type_name(given));
}

// A string option prints as a quoted string and a compiled one as regex(...), so the printed form
// shows which kind was given.
std::string pattern_literal(const PatternOption& pattern) {
    if (const auto* compiled = std::get_if<Regex>(&pattern)) return compiled->repr();
    return repr(std::get<Value>(pattern));
}

class TextChecker final : public Checker {
public:
    // Members initialise in declaration order, which matches this list, so the bounds are checked
    // before required and before the pattern.
    explicit TextChecker(const TextOptions& options)
        : options_(options),
          bounds_(checked_length_bounds(options.min_length, options.max_length)),
          required_(checked_flag(options.required)),
          pattern_(checked_pattern(options.pattern)) {}

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        const auto* text = value.if_is<std::string>();
        if (!text)
            throw TypeFailure("expected unicode string, but value is of type " +
                              quoted_type_name(value));
        // Counted in code points to match the bounds' unit of characters, not the string's byte
        // size.
        const auto length = static_cast<std::int64_t>(count_code_points(*text));
        if (bounds_.min && length < *bounds_.min)
            throw ValueFailure("expected at least " + format_number(*bounds_.min) +
                               " characters, but string is only " + format_number(length) +
                               " characters long");
        if (bounds_.max && length > *bounds_.max)
            throw ValueFailure("expected at most " + format_number(*bounds_.max) +
                               " characters, but string is " + format_number(length) +
                               " characters long");
        // The length checks run first, so a string that is too long fails on its length even when
        // it also misses the pattern. The pattern must match the whole string with its first match
        // anchored at the start.
        if (pattern_ && !pattern_->first_match_is_whole(*text))
            throw ValueFailure("string did not match pattern");
    }

    std::string repr() const override {
        CallForm form("validate_text");
        form.option_if_present("min_length", options_.min_length)
            .option_if_present("max_length", options_.max_length);
        // Printed only when a pattern was given; a null pattern option leaves it out.
        if (pattern_) form.option("pattern", pattern_literal(options_.pattern));
        return form.option_if(!required_, "required", options_.required).str();
    }

private:
    TextOptions options_;
    LengthBounds bounds_;
    bool required_;
    std::optional<Regex> pattern_;
};

class BytesChecker final : public Checker {
public:
    explicit BytesChecker(const BytesOptions& options)
        : options_(options),
          bounds_(checked_length_bounds(options.min_length, options.max_length)),
          required_(checked_flag(options.required)) {}

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        const auto* bytes = value.if_is<Bytes>();
        if (!bytes)
            throw TypeFailure("expected byte string, but value is of type " +
                              quoted_type_name(value));
        // The length is the raw byte count, with no decoding, unlike the text checker.
        const auto length = static_cast<std::int64_t>(bytes->data.size());
        if (bounds_.min && length < *bounds_.min)
            throw ValueFailure("expected at least " + format_number(*bounds_.min) +
                               " bytes, but bytestring contains only " + format_number(length));
        if (bounds_.max && length > *bounds_.max)
            throw ValueFailure("expected at most " + format_number(*bounds_.max) +
                               " bytes, but bytestring contains " + format_number(length));
    }

    std::string repr() const override {
        return CallForm("validate_bytes")
            .option_if_present("min_length", options_.min_length)
            .option_if_present("max_length", options_.max_length)
            .option_if(!required_, "required", options_.required)
            .str();
    }

private:
    BytesOptions options_;
    LengthBounds bounds_;
    bool required_;
};

}  // namespace

// Text and byte checkers both use this module's marker, so either function given strings_marker()
// returns a checker object.
CheckerPtr validate_text(const Value& value, const TextOptions& options) {
    return check_or_make<TextChecker>(value, strings_marker(), options);
}
CheckerPtr validate_text(const TextOptions& options) {
    return validate_text(strings_marker(), options);
}

CheckerPtr validate_bytes(const Value& value, const BytesOptions& options) {
    return check_or_make<BytesChecker>(value, strings_marker(), options);
}
CheckerPtr validate_bytes(const BytesOptions& options) {
    return validate_bytes(strings_marker(), options);
}

}  // namespace typegate
