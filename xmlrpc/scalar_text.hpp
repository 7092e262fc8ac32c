// Text forms of the XML-RPC scalar types, both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "typegate/value.hpp"

namespace xmlrpc {

// Each parser accepts surrounding white space and throws ParseError on anything else
// that is not the type's text form.
std::int64_t parse_integer(std::string_view text);
// Decimal with or without exponent (1e-06), and inf, -inf, nan as Python clients send them.
double parse_double(std::string_view text);
bool parse_boolean(std::string_view text);
// 20240102T03:04:05 as most clients send it; 2024-01-02T03:04:05, an optional fraction of
// a second and a zone (Z, +03:00) are accepted too.
typegate::DateTime parse_datetime(std::string_view text);
// Line breaks and blanks inside are ignored, as base64 is often wrapped.
typegate::Bytes parse_base64(std::string_view text);

// The shortest text that reads back to the same double, laid out as clients print doubles:
// plain digits with a fractional part from 1e-04 up to below 1e16 (0.0001, 100000.0), an
// exponent outside that range (1e-05, 1e+16), and inf, -inf, nan.
void append_double(std::string& out, double value);
// The same text written at `first`, which must have room for DOUBLE_TEXT_MAX characters;
// returns the end of the text.
inline constexpr std::size_t DOUBLE_TEXT_MAX = 32;
char* write_double(char* first, double value);
std::string format_double(double value);
void append_integer_text(std::string& out, std::int64_t value);
std::string format_datetime(const typegate::DateTime& value);
std::string format_base64(const typegate::Bytes& value);

}  // namespace xmlrpc
