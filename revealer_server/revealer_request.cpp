/*
 * Parses a discovery datagram into a name and a UDP port. It throws std::invalid_argument at the
 * first failed check: a byte of 128 or more, no space, a port field that is not all digits once
 * trimmed, or a value outside 1 to 65535.
 */
#include "revealer_request.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <fmt/format.h>

namespace revealer_server {

RevealerRequest parse_revealer_request(std::string_view datagram) {
    if (std::any_of(datagram.begin(), datagram.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 128; }))
        throw std::invalid_argument("the datagram is not ASCII text");

    const auto separator = datagram.find(' ');
    if (separator == std::string_view::npos)
        throw std::invalid_argument("the datagram has no port field");
    const auto name = datagram.substr(0, separator);
    auto field = datagram.substr(separator + 1);
    // The field ends at the next space: "probe 8080 extra" gives "8080". A datagram starting with
    // a space gives an empty name.
    field = field.substr(0, field.find(' '));

    // Clients end the line or pad with tabs; the digits themselves must stand alone.
    constexpr std::string_view blanks = "\t\n\v\f\r";
    // Only tabs and line ends are trimmed, since spaces have already split the fields: "probe
    // \t8080\r\n" gives "8080", but "80\t80" fails the digit check.
    const auto first = field.find_first_not_of(blanks);
    const auto digits = first == std::string_view::npos
                            ? std::string_view{}
                            : field.substr(first, field.find_last_not_of(blanks) - first + 1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::invalid_argument(
            fmt::format("the port field {:?} is not a decimal number", field));

    unsigned long port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Overflow of unsigned long comes back as an error code. "0" and "70000" fail the range check,
    // and leading zeros pass: "008080" gives 8080.
    if (ec != std::errc{} || end != digits.data() + digits.size() || port < 1 || port > 65535)
        throw std::invalid_argument(
            fmt::format("the port {} is not a port number from 1 to 65535", digits));

    return {std::string(name), static_cast<unsigned short>(port)};
}

}  // namespace revealer_server
