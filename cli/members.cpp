/*
 * Turns key=value arguments into an XML-RPC struct, converting each value by the member's type in
 * the method table rather than by how the value looks. parse_members splits each argument at its
 * first '=', checks the key against the method, and hands the rest to convert_member.
 * convert_member dispatches to strict integer, float, text or comma-list parsers, and rethrows
 * parser errors with the member's name and type in front. merge_members then lays such changes
 * over a struct the server answered, keeping only the table's members, in table order.
 */
#include "cli/members.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "cli/errors.hpp"

namespace asa_cli {

namespace {

// XML-RPC carries 32-bit integers only.
std::int64_t parse_int(std::string_view text) {
    // from_chars must consume the whole text, so "12abc", " 12" and "+12" are all rejected;
    // from_chars accepts no leading '+' or space.
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
        throw UsageError(fmt::format("'{}' is not an integer", text));
    // The value is parsed into 64 bits first, so "3000000000" is reported as out of range rather
    // than as unparsable.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw UsageError(fmt::format("{} is outside the 32-bit range that XML-RPC carries", text));
    return value;
}

double parse_float(std::string_view text) {
    double value = 0;
    // Forms such as "1e3" or "1500.0" are accepted; "inf" and "nan" parse and are then rejected by
    // the finite check.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
        throw UsageError(fmt::format("'{}' is not a number", text));
    if (!std::isfinite(value)) throw UsageError(fmt::format("'{}' is not a finite number", text));
    return value;
}

template <class Parse>
typegate::List parse_list(std::string_view text, Parse parse) {
    typegate::List items;
    // An empty value gives an empty list. "1,,2" or a trailing comma yields an empty item, which
    // the element parser rejects.
    if (text.empty()) return items;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        items.emplace_back(
            parse(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string known_members(const Method& method) {
    std::string names;
    for (const auto& m : method.members) names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

}  // namespace

typegate::Value convert_member(const Member& member, std::string_view text) {
    try {
        switch (member.type) {
            case MemberType::integer:
                return parse_int(text);
            case MemberType::floating:
                return parse_float(text);
            case MemberType::text:
                return std::string(text);
            case MemberType::float_list:
                return parse_list(text, parse_float);
            case MemberType::int_list:
                return parse_list(text, parse_int);
        }
    } catch (const UsageError& e) {
        throw UsageError(
            fmt::format("{} ({}): {}", member.name, type_label(member.type), e.what()));
    }
    // Reached only for a MemberType value outside the enumerators.
    throw UsageError(fmt::format("{}: unknown member type", member.name));
}

typegate::Map parse_members(const Method& method, const std::vector<std::string>& assignments) {
    typegate::Map members;
    for (const auto& arg : assignments) {
        const auto eq = arg.find('=');
        // eq == 0 rejects "=5". An empty value such as "current_model_type=" passes this check and
        // becomes an empty text, but it fails for a number member.
        if (eq == std::string::npos || eq == 0)
            throw UsageError(fmt::format("'{}' is not key=value", arg));
        const auto key = std::string_view(arg).substr(0, eq);
        // The syntax is checked first, so a malformed argument to a memberless method reports its
        // syntax.
        if (!method.takes_struct())
            throw UsageError(
                fmt::format("{} takes no members, but '{}' was given", method.name, arg));
        const auto* member = method.find_member(key);
        if (!member)
            throw UsageError(fmt::format("{} has no member '{}'; its members: {}", method.name, key,
                                         known_members(method)));
        members.set(std::string(key),
                    convert_member(*member, std::string_view(arg).substr(eq + 1)));
    }
    return members;
}

typegate::Map merge_members(const Method& method, const typegate::Map& base,
                            const typegate::Map& changes) {
    typegate::Map merged;
    for (const auto& m : method.members) {
        const std::string name(m.name);
        // A change wins over the base value. A member found in neither map is left out rather than
        // sent empty.
        if (const auto* changed = changes.find(name))
            merged.set(name, *changed);
        else if (const auto* kept = base.find(name))
            merged.set(name, *kept);
    }
    return merged;
}

}  // namespace asa_cli
