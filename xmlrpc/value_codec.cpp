#include "value_codec.hpp"

#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "errors.hpp"
#include "scalar_text.hpp"

namespace xmlrpc {

namespace {

using typegate::Value;

// Element children only: the parser keeps white space between elements as text.
std::vector<pugi::xml_node> elements_of(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> out;
    for (auto child : node.children())
        if (child.type() == pugi::node_element) out.push_back(child);
    return out;
}

// Type names may carry a namespace prefix (ex:nil, ex:i8), which says nothing more.
std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    if (const auto colon = name.find(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return name;
}

Value read_value_at(const pugi::xml_node& node, int depth);

Value read_array(const pugi::xml_node& array, int depth) {
    const auto parts = elements_of(array);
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
    throw ParseError(fmt::format("unknown value type <{}>", element.name()));
}

// Typed scalars are written as <value><type>text</type></value>.
void write_scalar(pugi::xml_node parent, const char* type, const std::string& text) {
    parent.append_child("value").append_child(type).text().set(text.c_str());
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

void write_value(pugi::xml_node parent, const Value& value) {
    switch (value.kind()) {
        case typegate::Kind::boolean:
            return write_scalar(parent, "boolean", value.as<bool>() ? "1" : "0");
        case typegate::Kind::integer: {
            const auto number = value.as<std::int64_t>();
            if (number < std::numeric_limits<std::int32_t>::min() ||
                number > std::numeric_limits<std::int32_t>::max())
                throw EncodeError(fmt::format("int exceeds XML-RPC limits: {}", number));
            return write_scalar(parent, "int", std::to_string(number));
        }
        case typegate::Kind::floating:
            return write_scalar(parent, "double", format_double(value.as<double>()));
        case typegate::Kind::text:
            return write_scalar(parent, "string", value.as<std::string>());
        case typegate::Kind::bytes:
            return write_scalar(parent, "base64", format_base64(value.as<typegate::Bytes>()));
        case typegate::Kind::datetime:
            return write_scalar(parent, "dateTime.iso8601",
                                format_datetime(value.as<typegate::DateTime>()));
        case typegate::Kind::list:
        case typegate::Kind::tuple: {
            auto data = parent.append_child("value").append_child("array").append_child("data");
            const auto& items = value.is<typegate::List>() ? value.as<typegate::List>()
                                                           : value.as<typegate::Tuple>().items;
            for (const auto& item : items) write_value(data, item);
            return;
        }
        case typegate::Kind::map: {
            auto object = parent.append_child("value").append_child("struct");
            for (const auto& entry : value.as<typegate::Map>().entries) {
                const auto* key = entry.key.if_is<std::string>();
                if (!key)
                    throw EncodeError(fmt::format("struct key must be a string, not {}",
                                                  typegate::repr(entry.key)));
                auto member = object.append_child("member");
                member.append_child("name").text().set(key->c_str());
                write_value(member, entry.value);
            }
            return;
        }
        case typegate::Kind::null:
        case typegate::Kind::date:
        case typegate::Kind::set:
        case typegate::Kind::marker:
            break;
    }
    throw EncodeError(
        fmt::format("cannot marshal {} ({})", typegate::repr(value), typegate::type_name(value)));
}

}  // namespace xmlrpc
