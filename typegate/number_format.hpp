// Numbers as the log lines and RPC answers print them.
#pragma once

#include <cstdint>
#include <string>

namespace typegate {

// Integers plainly: 0, -3, 100000000000.
std::string format_number(std::int64_t value);
// Shortest round-trip form that keeps a fractional part: 0.0, -1.5, 200000000000.0, 1e-05, inf,
// nan.
std::string format_number(double value);

}  // namespace typegate
