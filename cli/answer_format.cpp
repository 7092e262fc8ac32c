/*
 * Turns a server answer, a typegate::Value tree, into JSON or into lines of text for people.
 * to_json and scalar_text both build on append_json, which recurses through lists and maps and
 * escapes strings with append_json_string. write_text walks the members of a top-level map and
 * prints one line for each; status codes are named through status_name. Map keys that are not
 * strings appear in their repr form, through key_text.
 */
#include "cli/answer_format.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "cli/methods.hpp"
#include "typegate/number_format.hpp"

namespace asa_cli {

namespace {

using typegate::Value;

void append_json_string(std::string& out, const std::string& text) {
    out += '"';
    for (const unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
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
                if (c < 0x20)
                    out += fmt::format("\\u{:04x}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
}

// String keys are used verbatim; any other key is turned into its repr text, because a JSON object
// key must be a string.
std::string key_text(const Value& key) {
    return key.is<std::string>() ? key.as<std::string>() : typegate::repr(key);
}

void append_json(std::string& out, const Value& value) {
    if (value.is<bool>()) {
        out += value.as<bool>() ? "true" : "false";
    } else if (value.is<std::int64_t>()) {
        out += typegate::format_number(value.as<std::int64_t>());
    } else if (value.is<double>()) {
        const double d = value.as<double>();
        // JSON has no NaN or infinity, so those doubles are written as null.
        out += std::isfinite(d) ? typegate::format_number(d) : "null";
    } else if (value.is<std::string>()) {
        append_json_string(out, value.as<std::string>());
    } else if (value.is<typegate::List>()) {
        out += '[';
        bool first = true;
        for (const auto& item : value.as<typegate::List>()) {
            if (!first) out += ", ";
            first = false;
            append_json(out, item);
        }
        out += ']';
    } else if (value.is<typegate::Map>()) {
        out += '{';
        bool first = true;
        // Entries are walked in their stored order, so the object keeps the struct's member order.
        for (const auto& entry : value.as<typegate::Map>().entries) {
            if (!first) out += ", ";
            first = false;
            append_json_string(out, key_text(entry.key));
            out += ": ";
            append_json(out, entry.value);
        }
        out += '}';
    } else if (value.is_null()) {
        out += "null";
    } else {
        // Base64 and date-time values never occur in this server's answers; keep them readable.
        append_json_string(out, typegate::repr(value));
    }
}

// Strings come without quotes and numbers through format_number; anything else (bool, null, list,
// map) falls back to its JSON form, so true prints as true.
std::string scalar_text(const Value& value) {
    if (value.is<std::string>()) return value.as<std::string>();
    if (value.is<std::int64_t>()) return typegate::format_number(value.as<std::int64_t>());
    if (value.is<double>()) return typegate::format_number(value.as<double>());
    return to_json(value);
}

bool is_status_member(const std::string& name) {
    return name == "status_code" || name == "operation_status";
}

}  // namespace

std::string to_json(const Value& value) {
    std::string out;
    append_json(out, value);
    return out;
}

void write_text(const Value& answer, std::ostream& out) {
    if (!answer.is<typegate::Map>()) {
        out << scalar_text(answer) << '\n';
        return;
    }
    for (const auto& entry : answer.as<typegate::Map>().entries) {
        const auto name = key_text(entry.key);
        const auto& value = entry.value;
        out << name << ": ";
        if (value.is<typegate::List>()) {
            const auto& items = value.as<typegate::List>();
            // A list of three items prints as "(3 values) 1, 2, 3"; an empty list prints as "(0
            // values)".
            out << '(' << items.size() << (items.size() == 1 ? " value)" : " values)");
            for (std::size_t i = 0; i < items.size(); ++i)
                out << (i ? ", " : " ") << scalar_text(items[i]);
        } else if (is_status_member(name) && value.is<std::int64_t>()) {
            // The code is narrowed to int only to look up its name; the number printed is that
            // same int.
            const int code = static_cast<int>(value.as<std::int64_t>());
            out << code << " (" << status_name(code) << ')';
        } else {
            out << scalar_text(value);
        }
        out << '\n';
    }
}

}  // namespace asa_cli
