/*
 * Converts XML-RPC scalar text to values and back. Each parser trims blanks, then requires every
 * remaining character to be consumed, either by std::from_chars or by a hand-written cursor.
 * Otherwise it throws ParseError quoting the untrimmed input. The writers use to_chars for
 * numbers, fmt for dates and Beast's base64 codec, and append into the caller's string where they
 * can.
 */
#include "scalar_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include <fmt/format.h>
#include <boost/beast/core/detail/base64.hpp>

#include "errors.hpp"

namespace xmlrpc {

namespace {

// Empty or all-blank text gives an empty view, which read_whole then refuses. For example, " 12\n"
// gives "12".
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// from_chars takes no leading plus, which clients may send.
std::string_view without_plus(std::string_view text) {
    // A plus followed by a minus is kept, so "+-5" still fails instead of reading as -5; a lone
    // "+" is kept and fails too.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    return text;
}

template <class Number>
bool read_whole(std::string_view text, Number& out) {
    // Succeeds only when from_chars consumed the whole text: "12x" stops at x and is refused, and
    // out-of-range values report an error code. Empty text is refused explicitly.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool is_leap(int year) {
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12; the final check in parse_datetime tests the month range first, and
    // && keeps this from being reached otherwise.
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

}  // namespace

std::int64_t parse_integer(std::string_view text) {
    std::int64_t value = 0;
    if (!read_whole(without_plus(trimmed(text)), value))
        throw ParseError(fmt::format("not an integer: '{}'", text));
    return value;
}

double parse_double(std::string_view text) {
    double value = 0;
    if (!read_whole(without_plus(trimmed(text)), value))
        throw ParseError(fmt::format("not a double: '{}'", text));
    return value;
}

bool parse_boolean(std::string_view text) {
    const auto bare = trimmed(text);
    if (bare == "1") return true;
    if (bare == "0") return false;
    throw ParseError(fmt::format("bad boolean value: '{}'", text));
}

typegate::DateTime parse_datetime(std::string_view text) {
    const auto bare = trimmed(text);
    std::size_t at = 0;
    bool valid = true;
    // Reads `digits` decimal digits at the cursor.
    const auto number = [&](std::size_t digits) {
        int out = 0;
        if (at + digits > bare.size() || !read_whole(bare.substr(at, digits), out) ||
            bare[at] == '-' || bare[at] == '+')
            valid = false;
        at += digits;
        return out;
    };
    // Skips `c` when it stands at the cursor; with `required`, its absence spoils the text.
    const auto separator = [&](char c, bool required) {
        if (at < bare.size() && bare[at] == c) {
            ++at;
        } else if (required) {
            valid = false;
        }
    };

    typegate::DateTime out;
    // Dashes and colons are optional, so both 20240102T03:04:05 and 2024-01-02T03:04:05 parse, and
    // mixed forms such as 2024-0102T03:04:05 do too; only the T is required.
    out.date.year = number(4);
    separator('-', false);
    out.date.month = number(2);
    separator('-', false);
    out.date.day = number(2);
    separator('T', true);
    out.hour = number(2);
    separator(':', false);
    out.minute = number(2);
    separator(':', false);
    out.second = number(2);
    // Either '.' or ',' starts a fraction. find_first_not_of returns npos when the digits run to
    // the end, and min clamps that to the size. The first six digits are kept and padded with
    // zeros: ".6" gives 600000 and ".1234567" gives 123456. Further digits are skipped without
    // rounding.
    if (valid && at < bare.size() && (bare[at] == '.' || bare[at] == ',')) {
        ++at;
        const auto digits =
            std::min<std::size_t>(bare.find_first_not_of("0123456789", at), bare.size()) - at;
        if (digits == 0) valid = false;
        std::string micro(bare.substr(at, std::min<std::size_t>(digits, 6)));
        micro.resize(6, '0');
        read_whole(micro, out.microsecond);
        at += digits;
    }
    if (valid && at < bare.size()) {
        // Z means offset 0. +hh[:]mm gives signed minutes, so -03:30 gives -210. Any other
        // character spoils the text, and with no zone utc_offset_minutes keeps DateTime's default.
        const char sign = bare[at++];
        if (sign == 'Z') {
            out.utc_offset_minutes = 0;
        } else if (sign == '+' || sign == '-') {
            const int hours = number(2);
            separator(':', false);
            const int minutes = number(2);
            valid = valid && hours < 24 && minutes < 60;
            out.utc_offset_minutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
        } else {
            valid = false;
        }
    }
    const auto& d = out.date;
    // The cursor must be at the very end, so trailing text fails. The day is checked against the
    // month's length with leap years, so 20230229 fails and 20240229 passes; second < 60 refuses
    // 60.
    valid = valid && at == bare.size() && d.year >= 1 && d.month >= 1 && d.month <= 12 &&
            d.day >= 1 && d.day <= days_in_month(d.year, d.month) && out.hour < 24 &&
            out.minute < 60 && out.second < 60;
    if (!valid) throw ParseError(fmt::format("not a valid dateTime.iso8601: '{}'", text));
    return out;
}

typegate::Bytes parse_base64(std::string_view text) {
    namespace base64 = boost::beast::detail::base64;
    // Blanks are removed first so that wrapped lines join into one run.
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;

    // Checked before decoding: the decoder would stop silently at the first stray character.
    const auto in_alphabet = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/';
    };
    // `padding` is the index of the first '=', or the size when there is none. The text must have
    // a length that is a multiple of four, at most two '=' and only at the end, and the alphabet
    // before them. For example, "AP8gaGk=" has size 8 and padding 7, so it is accepted. Empty text
    // passes and decodes to no bytes.
    const auto padding = std::min(compact.find('='), compact.size());
    const bool valid = compact.size() % 4 == 0 && compact.size() - padding <= 2 &&
                       std::all_of(compact.begin(), compact.begin() + padding, in_alphabet) &&
                       compact.find_first_not_of('=', padding) == std::string::npos;
    if (!valid) throw ParseError("not valid base64");

    typegate::Bytes out;
    // decoded_size is an upper bound; the buffer is then cut to the byte count that decode reports
    // as written.
    out.data.resize(base64::decoded_size(compact.size()));
    out.data.resize(base64::decode(out.data.data(), compact.data(), compact.size()).first);
    return out;
}

char* write_double(char* first, double value) {
    // Both forms are to_chars' shortest round-trip digits; only the layout is chosen here, by
    // the same rule as the clients' repr: plain from 1e-04 up to below 1e16 (the doubles
    // nearest those powers of ten, which is the same as asking the shortest digits).
    char* const last = first + DOUBLE_TEXT_MAX;
    const double magnitude = std::fabs(value);
    // Zero, including -0.0, takes the fixed branch and becomes "0.0" or "-0.0". Infinity fails the
    // upper bound and nan fails both comparisons, so both go to the scientific branch, which
    // writes their names.
    if (value != 0 && !(magnitude >= 1e-4 && magnitude < 1e16))
        return std::to_chars(first, last, value, std::chars_format::scientific)
            .ptr;  // also inf, nan
    char* const end = std::to_chars(first, last, value, std::chars_format::fixed).ptr;
    // Fixed text of an integral value has no point (100.0 gives "100"), so ".0" is appended to
    // keep it a double for clients. Below 1e16 such text is at most a sign and 16 digits, so the
    // two extra characters fit.
    if (std::find(first, end, '.') != end) return end;
    end[0] = '.';
    end[1] = '0';
    return end + 2;
}

void append_double(std::string& out, double value) {
    // Sized to DOUBLE_TEXT_MAX, as write_double requires.
    char text[DOUBLE_TEXT_MAX];
    out.append(text, write_double(text, value));
}

std::string format_double(double value) {
    std::string out;
    append_double(out, value);
    return out;
}

void append_integer_text(std::string& out, std::int64_t value) {
    // 24 characters hold any int64: at most 19 digits and a sign.
    char text[24];
    out.append(text, std::to_chars(std::begin(text), std::end(text), value).ptr);
}

std::string format_datetime(const typegate::DateTime& value) {
    // Only the date and whole seconds are written; microsecond and utc_offset_minutes do not
    // appear, so a parsed fraction or zone does not come back out. The year is zero-padded to four
    // digits.
    return fmt::format("{:04}{:02}{:02}T{:02}:{:02}:{:02}", value.date.year, value.date.month,
                       value.date.day, value.hour, value.minute, value.second);
}

std::string format_base64(const typegate::Bytes& value) {
    namespace base64 = boost::beast::detail::base64;
    // encoded_size is the padded length, four characters per three bytes rounded up: 5 bytes give
    // 8 characters, as "AP8gaGk=" in the golden table.
    std::string out(base64::encoded_size(value.data.size()), '\0');
    out.resize(base64::encode(out.data(), value.data.data(), value.data.size()));
    return out;
}

}  // namespace xmlrpc
