// The discovery request: "<name> <port>[ <anything>]", ASCII text.
#pragma once

#include <string>
#include <string_view>

namespace revealer_server {

struct RevealerRequest {
    std::string name;         // logged, never interpreted
    unsigned short port = 0;  // UDP port on which the client waits for the answer
};

// Splits the datagram at single spaces: the first field is the name, the second the decimal
// port (tabs or a line end around the digits are allowed), anything after a further space is
// ignored. Throws std::invalid_argument, saying why, for a datagram that is not ASCII text,
// has no second field, or whose second field is not a port number from 1 to 65535.
RevealerRequest parse_revealer_request(std::string_view datagram);

}  // namespace revealer_server
