// The "no value given" marker means something only inside this process: writing it out
// (to XML-RPC or any other form) is refused.
#pragma once

#include "typegate/value.hpp"

namespace typegate {

// Throws TypeFailure when the value is a marker or holds one anywhere inside.
void check_serialisable(const Value& value);

}  // namespace typegate
