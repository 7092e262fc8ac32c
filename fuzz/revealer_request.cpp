// The discovery datagram parser on arbitrary datagrams: a request is either refused with
// std::invalid_argument or read into a name and a port from 1 to 65535 that the datagram
// spells out in decimal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "revealer_server/revealer_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    revealer_server::RevealerRequest request;
    try {
        request = revealer_server::parse_revealer_request(datagram);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (request.port == 0) std::abort();
    if (datagram.substr(0, request.name.size()) != request.name) std::abort();
    if (datagram.find(std::to_string(request.port), request.name.size()) == std::string_view::npos)
        std::abort();
    return 0;
}
