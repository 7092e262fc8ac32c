#include "regex.hpp"

#include "value.hpp"

namespace typegate {

namespace {

// UTF-8 to code points, so that '.' and classes see characters, not bytes.
// A byte that does not start a valid sequence becomes U+FFFD.
std::wstring decode_utf8(const std::string& utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t extra = 0;
        char32_t code = lead;
        bool valid = true;
        if (lead >= 0x80) {
            // Lead byte 110xxxxx, 1110xxxx or 11110xxx: one to three continuation bytes follow.
            extra = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 0;
            valid = extra > 0;
            code = lead & (0x7F >> (extra + 1));
        }
        valid = valid && i + extra < utf8.size();
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(valid ? static_cast<wchar_t>(code) : L'\uFFFD');
        i += valid ? 1 + extra : 1;
    }
    return out;
}

}  // namespace

Regex::Regex(std::string source)
    : source_(std::move(source)),
      compiled_(std::make_shared<const std::wregex>(decode_utf8(source_),
                                                    std::regex_constants::ECMAScript)) {}

std::string Regex::repr() const {
    return "regex(" + typegate::repr(Value(source_)) + ")";
}

bool Regex::first_match_is_whole(const std::string& utf8) const {
    const std::wstring text = decode_utf8(utf8);
    std::wsmatch match;
    if (!std::regex_search(text, match, *compiled_, std::regex_constants::match_continuous))
        return false;
    return match[0].second == text.end();
}

}  // namespace typegate
