/*
 * Parses and writes whole XML-RPC documents with pugixml, leaving each single value to read_value
 * and append_value. Both parsers load the text, check the root element's name, then walk its
 * element children, skipping text and comment nodes between them. Malformed input throws
 * ParseError, and a response that carries a fault throws Fault. The writers append to a string
 * that starts with the XML declaration. The out-parameter forms refill the caller's string, and
 * the forms that return a string wrap them.
 */
#include "messages.hpp"

#include <cstring>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "errors.hpp"
#include "value_codec.hpp"
#include "value_writer.hpp"

namespace xmlrpc {

namespace {

// Entities and CDATA are resolved; a value holding only blanks keeps them (it is a string),
// while blanks between elements are dropped. DTD entities are never expanded.
constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_ws_pcdata_single;

// The returned node belongs to `doc`, so it is usable only while the caller's document lives; the
// error carries pugixml's offset into `document`.
pugi::xml_node root_of(pugi::xml_document& doc, std::string_view document, const char* expected) {
    const auto result =
        doc.load_buffer(document.data(), document.size(), PARSE_OPTIONS, pugi::encoding_utf8);
    if (!result)
        throw ParseError(fmt::format("not well-formed XML at offset {}: {}", result.offset,
                                     result.description()));
    auto root = doc.document_element();
    if (std::strcmp(root.name(), expected) != 0)
        throw ParseError(fmt::format("expected <{}>, got <{}>", expected, root.name()));
    return root;
}

// The single <value> inside `node`.
pugi::xml_node only_value(const pugi::xml_node& node) {
    // Text between elements is skipped; a second element, or any element not named value, throws.
    // For example, <param><value/><value/></param> fails on the second <value>.
    pugi::xml_node found;
    for (auto child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (found || std::strcmp(child.name(), "value") != 0)
            throw ParseError(fmt::format("<{}> must hold exactly one <value>", node.name()));
        found = child;
    }
    if (!found) throw ParseError(fmt::format("<{}> must hold exactly one <value>", node.name()));
    return found;
}

constexpr std::string_view DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

MethodCall parse_call(std::string_view document) {
    pugi::xml_document doc;
    const auto root = root_of(doc, document, "methodCall");
    MethodCall call;
    bool named = false;
    // Only the first <methodName> is taken; a second one falls to the else branch and throws, as
    // does any element other than <params>. Several <params> elements all append to the same list.
    for (auto part : root.children()) {
        if (part.type() != pugi::node_element) continue;
        if (std::strcmp(part.name(), "methodName") == 0 && !named) {
            call.method_name = text_of(part);
            named = true;
        } else if (std::strcmp(part.name(), "params") == 0) {
            for (auto param : part.children()) {
                if (param.type() != pugi::node_element) continue;
                if (std::strcmp(param.name(), "param") != 0)
                    throw ParseError("<params> may hold only <param> elements");
                call.params.push_back(read_value(only_value(param)));
            }
        } else {
            throw ParseError(fmt::format("unexpected <{}> in <methodCall>", part.name()));
        }
    }
    // A name that reads as empty is refused just like a missing one.
    if (call.method_name.empty()) throw ParseError("<methodCall> without <methodName>");
    return call;
}

std::string write_call(const std::string& method_name, const typegate::List& params) {
    std::string out(DECLARATION);
    out += "<methodCall><methodName>";
    append_escaped(out, method_name);
    out += "</methodName>";
    if (params.empty()) {
        out += "<params/>";
    } else {
        out += "<params>";
        for (const auto& param : params) {
            out += "<param>";
            append_value(out, param);
            out += "</param>";
        }
        out += "</params>";
    }
    out += "</methodCall>";
    return out;
}

void write_response(std::string& out, const typegate::Value& result) {
    out.assign(DECLARATION);
    out += "<methodResponse><params><param>";
    append_value(out, result);
    out += "</param></params></methodResponse>";
}

void write_fault(std::string& out, int fault_code, const std::string& fault_string) {
    typegate::Map detail;
    // faultCode is set before faultString; the golden fault answers show members written in the
    // order they are set.
    detail.set("faultCode", fault_code).set("faultString", fault_string);
    out.assign(DECLARATION);
    out += "<methodResponse><fault>";
    append_value(out, detail);
    out += "</fault></methodResponse>";
}

std::string write_response(const typegate::Value& result) {
    std::string out;
    write_response(out, result);
    return out;
}

std::string write_fault(int fault_code, const std::string& fault_string) {
    std::string out;
    write_fault(out, fault_code, fault_string);
    return out;
}

typegate::Value parse_response(std::string_view document) {
    pugi::xml_document doc;
    const auto root = root_of(doc, document, "methodResponse");
    // A <fault> child wins: <params> is not looked at then. faultCode must be an int64 and
    // faultString a string, or ParseError is thrown; the code is narrowed to int.
    if (const auto fault = root.child("fault")) {
        const auto detail = read_value(only_value(fault));
        const auto* code = detail.member("faultCode");
        const auto* text = detail.member("faultString");
        if (!code || !code->is<std::int64_t>() || !text || !text->is<std::string>())
            throw ParseError("<fault> without faultCode and faultString");
        throw Fault(static_cast<int>(code->as<std::int64_t>()), text->as<std::string>());
    }
    // child() on a missing node yields an empty node, so a missing <params> and a missing <param>
    // both reach the check below; only the first <param> is read.
    const auto param = root.child("params").child("param");
    if (!param) throw ParseError("<methodResponse> without <params><param>");
    return read_value(only_value(param));
}

}  // namespace xmlrpc
