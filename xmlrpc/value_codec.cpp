/*
 * Turns a parsed XML-RPC <value> element into a typegate::Value by walking its element children
 * recursively. read_value starts read_value_at at depth 0. read_value_at takes the single type
 * element and hands its joined text to the scalar_text parsers. It sends <array> and <struct> to
 * read_array and read_struct, which call back one level deeper for each nested <value>. Any shape
 * outside the expected grammar, an unknown type name, or nesting past MAX_NESTING throws
 * ParseError.
 */
#include "value_codec.hpp"

#include <cstring>

#include <fmt/format.h>

#include "errors.hpp"
#include "scalar_text.hpp"

namespace xmlrpc {

namespace {

using typegate::Value;

// Element children only: the parser keeps white space between elements as text.
std::vector<pugi::xml_node> elements_of(const pugi::xml_node& node) {
    // Copies the node handles so callers can check the count and index by position; text, comment
    // and other non-element children are dropped.
    std::vector<pugi::xml_node> out;
    for (auto child : node.children())
        if (child.type() == pugi::node_element) out.push_back(child);
    return out;
}

// Type names may carry a namespace prefix (ex:nil, ex:i8), which says nothing more.
std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    // Only the part after the first colon is kept, so "ex:i8" becomes "i8"; a name without a colon
    // is returned whole.
    if (const auto colon = name.find(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return name;
}

Value read_value_at(const pugi::xml_node& node, int depth);

Value read_array(const pugi::xml_node& array, int depth) {
    const auto parts = elements_of(array);
    // Exactly one element child, named data, is accepted; an empty <data/> yields an empty list.
    if (parts.size() != 1 || std::strcmp(parts[0].name(), "data") != 0)
        throw ParseError("<array> must hold one <data> element");
    typegate::List items;
    for (const auto& item : elements_of(parts[0])) {
        if (std::strcmp(item.name(), "value") != 0)
            throw ParseError("<data> may hold only <value> elements");
        items.push_back(read_value_at(item, depth + 1));
    }
    return items;
}

Value read_struct(const pugi::xml_node& object, int depth) {
    typegate::Map members;
    for (const auto& member : elements_of(object)) {
        const auto parts = elements_of(member);
        if (std::strcmp(member.name(), "member") != 0 || parts.size() != 2 ||
            std::strcmp(parts[0].name(), "name") != 0 || std::strcmp(parts[1].name(), "value") != 0)
            throw ParseError("<struct> members must be <member><name/><value/></member>");
        members.set(text_of(parts[0]), read_value_at(parts[1], depth + 1));
    }
    return members;
}

Value read_value_at(const pugi::xml_node& node, int depth) {
    // The top-level value is depth 0 and each array item or struct member adds one, so with
    // MAX_NESTING at 100 a value at depth 101 is refused before its children are read.
    if (depth > MAX_NESTING)
        throw ParseError(fmt::format("values nested deeper than {} levels", MAX_NESTING));
    const auto typed = elements_of(node);
    // A value without a type element is a string.
    if (typed.empty()) return text_of(node);
    if (typed.size() > 1) throw ParseError("<value> must hold one type element");

    const auto& element = typed[0];
    const auto type = local_name(element);
    const auto text = text_of(element);
    if (type == "string") return text;
    if (type == "int" || type == "i4" || type == "i8" || type == "i1" || type == "i2" ||
        type == "biginteger")
        return parse_integer(text);
    if (type == "double" || type == "float") return parse_double(text);
    if (type == "boolean") return parse_boolean(text);
    if (type == "nil") return typegate::Null{};
    if (type == "base64") return parse_base64(text);
    if (type == "dateTime.iso8601") return parse_datetime(text);
    if (type == "array") return read_array(element, depth);
    if (type == "struct") return read_struct(element, depth);
    // The message shows the name as written, prefix included, although matching used the local
    // name.
    throw ParseError(fmt::format("unknown value type <{}>", element.name()));
}

}  // namespace

std::string text_of(const pugi::xml_node& node) {
    std::string out;
    for (auto child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
    return out;
}

Value read_value(const pugi::xml_node& node) {
    return read_value_at(node, 0);
}

}  // namespace xmlrpc
