// One XML-RPC <value> element read into a dynamic value (value_writer writes them).
#pragma once

#include <pugixml.hpp>

#include "typegate/value.hpp"

namespace xmlrpc {

// Arrays and structs may nest this deep; deeper documents are refused rather than
// risking the stack on a hostile request.
inline constexpr int MAX_NESTING = 100;

// `node` is a <value> element. Throws ParseError.
typegate::Value read_value(const pugi::xml_node& node);

// Text content of an element (text and CDATA pieces joined).
std::string text_of(const pugi::xml_node& node);

}  // namespace xmlrpc
