/*
 * Serialises typegate values as XML-RPC <value> markup by appending to a caller-owned string.
 * append_value dispatches on the value's kind to helpers, and the array and struct helpers call it
 * again for each item, so output nests as deep as the input. String content and struct names pass
 * through append_escaped, driven by a table built at compile time. Unsupported kinds, integers
 * outside 32 bits and non-text struct keys raise EncodeError, leaving what was already appended in
 * place.
 */
#include "value_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "errors.hpp"
#include "scalar_text.hpp"

namespace xmlrpc {

namespace {

using typegate::Value;

// Bytes that element content cannot hold as they are. A raw carriage return would reach the
// reader as a line feed (XML normalises line ends), so it goes as a character reference.
constexpr std::array<bool, 256> NEEDS_ESCAPE = [] {
    // Value-initialised to all false; only bytes below 32 other than tab and line feed, plus &, <
    // and >, are marked, so bytes 128 and up pass through unchanged.
    std::array<bool, 256> table{};
    for (int c = 0; c < 32; ++c) table[c] = c != '\t' && c != '\n';
    table['&'] = table['<'] = table['>'] = true;
    return table;
}();

void append_scalar(std::string& out, std::string_view type, std::string_view text) {
    out += "<value><";
    out += type;
    out += '>';
    out += text;
    out += "</";
    out += type;
    out += "></value>";
}

void append_integer(std::string& out, std::int64_t number) {
    // Only the signed 32-bit range is written, under <int>; for example 2147483648 throws, while
    // -2147483648 is accepted.
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        throw EncodeError(fmt::format("int exceeds XML-RPC limits: {}", number));
    out += "<value><int>";
    append_integer_text(out, number);
    out += "</int></value>";
}

// Curves are thousands of doubles: each is written as one piece.
void append_double_value(std::string& out, double number) {
    constexpr std::string_view open = "<value><double>";
    constexpr std::string_view close = "</double></value>";
    // write_double must write at most DOUBLE_TEXT_MAX characters, the room this buffer leaves
    // between the two tags.
    char text[open.size() + DOUBLE_TEXT_MAX + close.size()];
    char* end = std::copy(open.begin(), open.end(), text);
    end = write_double(end, number);
    end = std::copy(close.begin(), close.end(), end);
    out.append(text, end);
}

void append_items(std::string& out, const std::vector<Value>& items) {
    if (items.empty()) {
        // Empty lists and tuples use a self-closing <data/>, which the reader accepts as zero
        // items.
        out += "<value><array><data/></array></value>";
        return;
    }
    out += "<value><array><data>";
    for (const auto& item : items) append_value(out, item);
    out += "</data></array></value>";
}

void append_struct(std::string& out, const typegate::Map& object) {
    if (object.entries.empty()) {
        out += "<value><struct/></value>";
        return;
    }
    out += "<value><struct>";
    for (const auto& entry : object.entries) {
        const auto* key = entry.key.if_is<std::string>();
        if (!key)
            throw EncodeError(
                fmt::format("struct key must be a string, not {}", typegate::repr(entry.key)));
        out += "<member><name>";
        append_escaped(out, *key);
        out += "</name>";
        append_value(out, entry.value);
        out += "</member>";
    }
    out += "</struct></value>";
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    // plain_from marks the start of the run not yet copied, so unescaped text goes out in whole
    // runs; for "a<b" this appends "a", then "&lt;", then "b" after the loop.
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!NEEDS_ESCAPE[c]) continue;
        out.append(text, plain_from, i - plain_from);
        plain_from = i + 1;
        switch (c) {
            case 0:
                // The run before the NUL has already been copied, and everything from the NUL on
                // is dropped.
                return;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default: {
                // Codes below 32 always take two digits, so carriage return (13) becomes &#13; and
                // byte 1 becomes &#01;.
                const char reference[] = {'&', '#', static_cast<char>('0' + c / 10),
                                          static_cast<char>('0' + c % 10), ';'};
                out.append(reference, sizeof reference);
            }
        }
    }
    out.append(text, plain_from);
}

void append_value(std::string& out, const Value& value) {
    switch (value.kind()) {
        case typegate::Kind::boolean:
            return append_scalar(out, "boolean", value.as<bool>() ? "1" : "0");
        case typegate::Kind::integer:
            return append_integer(out, value.as<std::int64_t>());
        case typegate::Kind::floating:
            return append_double_value(out, value.as<double>());
        case typegate::Kind::text:
            out += "<value><string>";
            append_escaped(out, value.as<std::string>());
            out += "</string></value>";
            return;
        case typegate::Kind::bytes:
            return append_scalar(out, "base64", format_base64(value.as<typegate::Bytes>()));
        case typegate::Kind::datetime:
            return append_scalar(out, "dateTime.iso8601",
                                 format_datetime(value.as<typegate::DateTime>()));
        case typegate::Kind::list:
            return append_items(out, value.as<typegate::List>());
        case typegate::Kind::tuple:
            // Tuples are written as arrays, so they read back as lists.
            return append_items(out, value.as<typegate::Tuple>().items);
        case typegate::Kind::map:
            return append_struct(out, value.as<typegate::Map>());
        case typegate::Kind::null:
        case typegate::Kind::date:
        case typegate::Kind::set:
        case typegate::Kind::marker:
            break;
    }
    // Kinds with no XML-RPC form fall through the switch to here and throw.
    throw EncodeError(
        fmt::format("cannot marshal {} ({})", typegate::repr(value), typegate::type_name(value)));
}

}  // namespace xmlrpc
