/*
 * Turns any callable that checks one value into a Checker object that carries its printable form.
 * A call forwards the value, and whatever the callable throws passes through unchanged.
 */
#include "checker.hpp"

#include <utility>

namespace typegate {

namespace {

class CallableChecker final : public Checker {
public:
    CallableChecker(std::function<void(const Value&)> check, std::string printable)
        : check_(std::move(check)), printable_(std::move(printable)) {}

    void operator()(const Value& value) const override { check_(value); }
    std::string repr() const override { return printable_; }

private:
    std::function<void(const Value&)> check_;
    std::string printable_;
};

}  // namespace

CheckerPtr make_checker(std::function<void(const Value&)> check, std::string printable) {
    return std::make_shared<const CallableChecker>(std::move(check), std::move(printable));
}

}  // namespace typegate
