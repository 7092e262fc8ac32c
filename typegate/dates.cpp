/*
 * The date and date-time checkers, built on check_or_make. A public function given the module's
 * marker returns a new checker object; given any other value, it builds the checker and applies it
 * at once. Both checkers read only the `required` option, let null through when it is false, and
 * print that option only when it is false.
 */
#include "dates.hpp"

#include "call_form.hpp"
#include "common_checks.hpp"
#include "failure.hpp"

namespace typegate {

using detail::checked_flag;
using detail::null_ends_check;
using detail::quoted_type_name;

const Value& dates_marker() {
    // A function-local static, made on first use and the same object for every later call, so a
    // caller can pass it back and have it taken as "no value given".
    static const Value marker = make_optional_argument_default();
    return marker;
}

namespace {

class DateChecker final : public Checker {
public:
    // checked_flag runs while the checker is built, so a non-boolean required option fails before
    // any value is looked at.
    explicit DateChecker(const RequiredOption& options)
        : required_(checked_flag(options.required)) {}

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        if (!value.is<Date>())
            throw TypeFailure("expected 'date', but value is of type " + quoted_type_name(value));
    }

    std::string repr() const override {
        return CallForm("validate_date").option_if(!required_, "required", false).str();
    }

private:
    bool required_;
};

class DateTimeChecker final : public Checker {
public:
    explicit DateTimeChecker(const RequiredOption& options)
        : required_(checked_flag(options.required)) {}

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        const auto* datetime = value.if_is<DateTime>();
        if (!datetime)
            throw TypeFailure("expected 'datetime', but value is of type " +
                              quoted_type_name(value));
        // The type is right, but a date-time without an offset breaks a rule, hence a ValueFailure
        // rather than a TypeFailure.
        if (!datetime->utc_offset_minutes)
            throw ValueFailure("datetime object is missing timezone");
    }

    std::string repr() const override {
        return CallForm("validate_datetime").option_if(!required_, "required", false).str();
    }

private:
    bool required_;
};

}  // namespace

CheckerPtr validate_date(const Value& value, const RequiredOption& options) {
    return check_or_make<DateChecker>(value, dates_marker(), options);
}
// Passing the marker in place of a value makes check_or_make return the checker instead of
// checking.
CheckerPtr validate_date(const RequiredOption& options) {
    return validate_date(dates_marker(), options);
}

CheckerPtr validate_datetime(const Value& value, const RequiredOption& options) {
    return check_or_make<DateTimeChecker>(value, dates_marker(), options);
}
CheckerPtr validate_datetime(const RequiredOption& options) {
    return validate_datetime(dates_marker(), options);
}

}  // namespace typegate
