/*
 * Gives behaviour to the dynamic value types declared in value.hpp: equality for sets, tuples and
 * maps, key lookup and insertion for maps, and the type names and literal forms that the checkers'
 * messages print. Map is a plain vector of entries searched linearly, so every lookup and set()
 * costs one scan and insertion order is kept. repr works recursively: containers join the repr of
 * their items through join_repr. count_code_points supplies the character lengths used for text.
 */
#include "value.hpp"

#include <algorithm>

#include "number_format.hpp"

namespace typegate {

namespace {

// Equal sizes plus every item of a found in b means the same members when items are unique, as a
// Set keeps them. The cost is quadratic in the number of items.
bool same_items_any_order(const std::vector<Value>& a, const std::vector<Value>& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const Value& item) {
        return std::find(b.begin(), b.end(), item) != b.end();
    });
}

// Double quotes are chosen only when the text has a single quote and no double quote. For example,
// it's becomes "it's", while a'b"c stays single-quoted as 'a\'b"c'. Only backslash, newline, CR,
// TAB and the chosen quote are escaped; other bytes, including UTF-8 sequences, are copied as they
// are.
std::string repr_text(const std::string& s) {
    const char quote =
        (s.find('\'') != std::string::npos && s.find('"') == std::string::npos) ? '"' : '\'';
    std::string out(1, quote);
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c == quote) out += '\\';
                out += c;
        }
    }
    return out + quote;
}

// Always uses single quotes. Printable ASCII 0x20–0x7e is kept, with backslash and quote escaped;
// every other byte becomes \x plus two lowercase hex digits, so a newline prints as \x0a rather
// than \n.
std::string repr_bytes(const std::string& s) {
    static const char* hex = "0123456789abcdef";
    std::string out = "b'";
    for (unsigned char c : s) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "'";
}

std::string join_repr(const std::vector<Value>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += repr(items[i]);
    }
    return out;
}

// Pads with a zero so that 7 prints as "07"; used for month, day, time fields and offsets.
std::string two_digits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

// Each call allocates a new shared int. Markers from separate calls therefore compare unequal,
// while copies of one marker share the pointer and compare equal.
Marker make_optional_argument_default() {
    return Marker{std::make_shared<const int>(0)};
}

bool Set::operator==(const Set& other) const {
    return same_items_any_order(items, other.items);
}

// Ordered, element-wise comparison, unlike Set and Map, whose equality ignores order.
bool Tuple::operator==(const Tuple& other) const {
    return items == other.items;
}

// Order is ignored: each entry's key is looked up in other and its value compared. Equal sizes and
// unique keys make this a two-way match.
bool Map::operator==(const Map& other) const {
    if (entries.size() != other.entries.size()) return false;
    return std::all_of(entries.begin(), entries.end(), [&](const MapEntry& e) {
        const Value* theirs = other.find(e.key);
        return theirs && *theirs == e.value;
    });
}

// Uses Value equality, which is std::variant equality: alternatives must match first, so int 1,
// float 1.0 and true are three distinct keys.
const Value* Map::find(const Value& key) const {
    for (const auto& e : entries)
        if (e.key == key) return &e.value;
    return nullptr;
}

// Only text keys are considered; a map keyed by other kinds never matches here.
const Value* Map::find(const std::string& key) const {
    for (const auto& e : entries)
        if (const auto* k = e.key.if_is<std::string>(); k && *k == key) return &e.value;
    return nullptr;
}

// A replaced key keeps its position, and a new key goes to the end, so printed order follows first
// insertion.
Map& Map::set(Value key, Value value) {
    for (auto& e : entries) {
        if (e.key == key) {
            e.value = std::move(value);
            return *this;
        }
    }
    entries.push_back(MapEntry{std::move(key), std::move(value)});
    return *this;
}

const Value* Value::member(const std::string& key) const {
    const auto* map = if_is<Map>();
    return map ? map->find(key) : nullptr;
}

// The names follow Python's built-in type names; "object" is returned only for a kind outside the
// enum.
std::string type_name(const Value& v) {
    switch (v.kind()) {
        case Kind::null:
            return "NoneType";
        case Kind::boolean:
            return "bool";
        case Kind::integer:
            return "int";
        case Kind::floating:
            return "float";
        case Kind::text:
            return "str";
        case Kind::bytes:
            return "bytes";
        case Kind::date:
            return "date";
        case Kind::datetime:
            return "datetime";
        case Kind::list:
            return "list";
        case Kind::set:
            return "set";
        case Kind::map:
            return "dict";
        case Kind::tuple:
            return "tuple";
        case Kind::marker:
            return "OptionalArgument";
    }
    return "object";
}

// Containers recurse through repr, so nested values print in the same literal style at every
// depth.
std::string repr(const Value& v) {
    switch (v.kind()) {
        case Kind::null:
            return "None";
        case Kind::boolean:
            return v.as<bool>() ? "True" : "False";
        case Kind::integer:
            return format_number(v.as<std::int64_t>());
        case Kind::floating:
            return format_number(v.as<double>());
        case Kind::text:
            return repr_text(v.as<std::string>());
        case Kind::bytes:
            return repr_bytes(v.as<Bytes>().data);
        case Kind::date: {
            const auto& d = v.as<Date>();
            return "date(" + std::to_string(d.year) + ", " + std::to_string(d.month) + ", " +
                   std::to_string(d.day) + ")";
        }
        // Prints date and time in ISO 8601 form, without microseconds. An offset of -90 minutes
        // gives magnitude 90, so it prints as "-01:30"; a naive value has no offset suffix.
        case Kind::datetime: {
            const auto& t = v.as<DateTime>();
            std::string out = std::to_string(t.date.year) + "-" + two_digits(t.date.month) + "-" +
                              two_digits(t.date.day) + "T" + two_digits(t.hour) + ":" +
                              two_digits(t.minute) + ":" + two_digits(t.second);
            if (t.utc_offset_minutes) {
                const int off = *t.utc_offset_minutes;
                const int mag = off < 0 ? -off : off;
                out += (off < 0 ? "-" : "+") + two_digits(mag / 60) + ":" + two_digits(mag % 60);
            }
            return "datetime(" + out + ")";
        }
        case Kind::list:
            return "[" + join_repr(v.as<List>()) + "]";
        case Kind::set: {
            const auto& items = v.as<Set>().items;
            // An empty set prints as "set()" because "{}" would read as an empty dict.
            return items.empty() ? "set()" : "{" + join_repr(items) + "}";
        }
        case Kind::map: {
            std::string out = "{";
            bool first = true;
            for (const auto& e : v.as<Map>().entries) {
                if (!first) out += ", ";
                first = false;
                out += repr(e.key) + ": " + repr(e.value);
            }
            return out + "}";
        }
        case Kind::tuple: {
            const auto& items = v.as<Tuple>().items;
            // A one-item tuple gets a trailing comma, (1,), so it does not read as a bracketed
            // value.
            return "(" + join_repr(items) + (items.size() == 1 ? ",)" : ")");
        }
        case Kind::marker:
            return "<optional>";
    }
    return "?";
}

// Counts every byte that is not a continuation byte (top bits 10). For example, "a" followed by a
// two-byte sequence is 3 bytes and 2 code points.
std::size_t count_code_points(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace typegate
