// A compiled pattern for validate_text that remembers the text it was compiled from.
#pragma once

#include <memory>
#include <regex>
#include <string>

namespace typegate {

class Regex {
public:
    // ECMAScript syntax over Unicode code points; a bad pattern throws std::regex_error.
    explicit Regex(std::string source);

    const std::string& source() const { return source_; }
    // Literal form, as printed in a checker's printable form: regex('a|ab').
    std::string repr() const;
    // The first match anchored at the start of the text must end at its end: with a|ab,
    // "ab" does not match, because the first match at the start is "a".
    bool first_match_is_whole(const std::string& utf8) const;

private:
    std::string source_;
    // Shared: copies of a checker share one compiled form, which is only read.
    std::shared_ptr<const std::wregex> compiled_;
};

}  // namespace typegate
