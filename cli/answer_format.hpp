// Answers of the server written for people (text) and for programs (JSON).
#pragma once

#include <ostream>
#include <string>

#include "typegate/value.hpp"

namespace asa_cli {

// JSON text of a value: structs as objects in member order, lists as arrays, numbers in
// their shortest round-trip form (non-finite ones as null).
std::string to_json(const typegate::Value& value);

// One "member: value" line per struct member; status codes get their name, lists print
// their length and then every element.
void write_text(const typegate::Value& answer, std::ostream& out);

}  // namespace asa_cli
