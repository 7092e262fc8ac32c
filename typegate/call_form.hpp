// Printable form of a checker object: name(option=literal, ...), defaults left out.
#pragma once

#include <string>
#include <string_view>

#include "typegate/value.hpp"

namespace typegate {

class CallForm {
public:
    explicit CallForm(std::string_view function) : text_(function) { text_ += '('; }

    CallForm& option(std::string_view name, const std::string& literal) {
        if (!first_) text_ += ", ";
        first_ = false;
        text_.append(name).append("=").append(literal);
        return *this;
    }
    // Absent options (null) are the defaults of every optional limit.
    CallForm& option_if_present(std::string_view name, const Value& value) {
        return value.is_null() ? *this : option(name, typegate::repr(value));
    }
    CallForm& option_if(bool differs, std::string_view name, const Value& value) {
        return differs ? option(name, typegate::repr(value)) : *this;
    }

    std::string str() const { return text_ + ')'; }

private:
    std::string text_;
    bool first_ = true;
};

}  // namespace typegate
