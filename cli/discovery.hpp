// Finding servers on the local network: a request datagram to the discovery port of every
// broadcast address (and of addresses given), and the fixed answer of each server.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace asa_cli {

inline constexpr unsigned short DISCOVERY_PORT = 8008;
inline constexpr std::string_view DISCOVERY_ANSWER =
    "DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00";

// The request: a name, one space, the UDP port on which the answers are awaited.
std::string discovery_request(unsigned short reply_port);
// Only the exact 45 bytes count as an answer.
bool is_discovery_answer(std::string_view datagram);

// Broadcast addresses of the IPv4 interfaces that are up, in interface order.
std::vector<std::string> broadcast_addresses();

struct DiscoveryOptions {
    std::vector<std::string> to;  // addresses or host names asked besides the broadcasts
    bool broadcast = true;
    unsigned short responder_port = DISCOVERY_PORT;
    std::chrono::milliseconds listen_for{2000};
};

// Sends the request and collects the addresses that answered, in the order of their first
// answer, until listen_for has passed. A target that cannot be sent to is reported on
// `warnings` and skipped; a name in `to` that does not resolve is a UsageError.
std::vector<std::string> discover(const DiscoveryOptions& options, std::ostream& warnings);

}  // namespace asa_cli
