// XML-RPC values written straight into a string: no document tree, and the caller's string
// keeps its memory from one document to the next.
#pragma once

#include <string>
#include <string_view>

#include "typegate/value.hpp"

namespace xmlrpc {

// Appends a <value> element for `value` to `out`. Throws EncodeError for what XML-RPC cannot
// carry: null, integers outside signed 32 bits, sets, dates without time, markers, struct
// keys that are not text; `out` then holds a partial document.
void append_value(std::string& out, const typegate::Value& value);

// Appends `text` as element content: &, < and > as entities, control characters other than
// tab, line feed and carriage return as character references (&#01;). Text ends at a NUL,
// which XML cannot hold.
void append_escaped(std::string& out, std::string_view text);

}  // namespace xmlrpc
