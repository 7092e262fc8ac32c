// One XML-RPC <value> element to a dynamic value and back.
#pragma once

#include <pugixml.hpp>

#include "typegate/value.hpp"

namespace xmlrpc {

// Arrays and structs may nest this deep; deeper documents are refused rather than
// risking the stack on a hostile request.
inline constexpr int MAX_NESTING = 100;

// `node` is a <value> element. Throws ParseError.
typegate::Value read_value(const pugi::xml_node& node);

// Appends a <value> element for `value` to `parent`. Throws EncodeError for what XML-RPC
// cannot carry: null, integers outside signed 32 bits, sets, dates without time, markers,
// struct keys that are not text.
void write_value(pugi::xml_node parent, const typegate::Value& value);

// Text content of an element (text and CDATA pieces joined).
std::string text_of(const pugi::xml_node& node);

}  // namespace xmlrpc
