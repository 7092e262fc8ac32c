/*
 * Sends the discovery request and gathers the servers that answer. discover first resolves the
 * --to names and, when broadcast is set, adds each interface broadcast address from
 * broadcast_addresses, all on the responder port. It then sends the request from a single socket
 * bound to an ephemeral port; the request carries that port number so answers come back to the
 * same socket. A steady_timer closes the socket after listen_for, and until then an asynchronous
 * receive loop keeps rearming itself and records each exact answer's sender once. io.run returns
 * when the closed socket leaves no pending work.
 */
#include "cli/discovery.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "cli/errors.hpp"

namespace asa_cli {

namespace asio = boost::asio;
using udp = asio::ip::udp;

// With reply_port 50123 the request is the fixed name, one space, then "50123" in decimal.
std::string discovery_request(unsigned short reply_port) {
    return fmt::format("DISCOVER_BOXMASTER_REQUEST {}", reply_port);
}

// The comparison is exact, so a datagram with extra trailing bytes, such as a newline, is not an
// answer.
bool is_discovery_answer(std::string_view datagram) {
    return datagram == DISCOVERY_ANSWER;
}

std::vector<std::string> broadcast_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // When getifaddrs fails the list is empty, and targets then holds only the --to addresses.
    if (getifaddrs(&list) != 0) return out;
    // freeifaddrs runs on every exit from this function, including an exception thrown by
    // push_back.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
        // Interfaces that are down, that lack the broadcast flag, or that have no broadcast
        // address are skipped.
        if (!(ifa->ifa_flags & IFF_UP) || !(ifa->ifa_flags & IFF_BROADCAST) || !ifa->ifa_broadaddr)
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ifa->ifa_broadaddr);
        // s_addr is in network byte order; ntohl gives the host-order integer that address_v4
        // takes.
        const auto address = asio::ip::address_v4(ntohl(sin->sin_addr.s_addr)).to_string();
        // Two interfaces on one subnet share a broadcast address, so each address is kept once, at
        // its first position.
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    return out;
}

namespace {

// Named targets come first, in --to order, followed by the broadcasts. Each name resolves to its
// first IPv4 result, and a name that does not resolve is a UsageError, so the command stops before
// anything is sent.
std::vector<udp::endpoint> targets(const DiscoveryOptions& options, asio::io_context& io) {
    std::vector<udp::endpoint> out;
    udp::resolver resolver(io);
    for (const auto& name : options.to) {
        boost::system::error_code ec;
        const auto results =
            resolver.resolve(udp::v4(), name, std::to_string(options.responder_port), ec);
        if (ec || results.empty())
            throw UsageError(
                fmt::format("--to {}: {}", name, ec ? ec.message() : "no IPv4 address"));
        out.push_back(*results.begin());
    }
    if (options.broadcast)
        for (const auto& address : broadcast_addresses())
            out.emplace_back(asio::ip::make_address_v4(address), options.responder_port);
    return out;
}

}  // namespace

std::vector<std::string> discover(const DiscoveryOptions& options, std::ostream& warnings) {
    asio::io_context io;
    const auto destinations = targets(options, io);

    // One socket sends and receives: its own port is the one named in the request.
    udp::socket socket(io, udp::endpoint(udp::v4(), 0));
    // Without the broadcast option the kernel refuses sends to broadcast addresses.
    socket.set_option(asio::socket_base::broadcast(true));
    const std::string request = discovery_request(socket.local_endpoint().port());
    for (const auto& to : destinations) {
        boost::system::error_code ec;
        // This overload does not throw, so one unreachable target becomes a warning and the
        // remaining targets are still sent to.
        socket.send_to(asio::buffer(request), to, 0, ec);
        if (ec)
            warnings << fmt::format("asa-cli: cannot send the discovery request to {}: {}\n",
                                    to.address().to_string(), ec.message());
    }

    std::vector<std::string> found;
    // 512 bytes hold the 45-byte answer; a longer datagram cannot match the exact comparison.
    std::array<char, 512> buffer{};
    udp::endpoint sender;
    asio::steady_timer deadline(io, options.listen_for);
    // The timer fires once, after listen_for. Closing the socket aborts the pending receive, which
    // lets io.run return.
    deadline.async_wait([&](const boost::system::error_code&) { socket.close(); });
    // std::function lets the completion handler call receive again. Every capture is by reference
    // and stays alive until io.run returns.
    std::function<void()> receive = [&] {
        socket.async_receive_from(
            asio::buffer(buffer), sender, [&](const boost::system::error_code& ec, std::size_t n) {
                // After the close, the aborted receive must not rearm; otherwise io.run would
                // never return.
                if (ec == asio::error::operation_aborted || !socket.is_open()) return;
                if (!ec && is_discovery_answer(std::string_view(buffer.data(), n))) {
                    const auto address = sender.address().to_string();
                    // A server reached through several targets answers several times but is listed
                    // once, in the order of its first answer.
                    if (std::find(found.begin(), found.end(), address) == found.end())
                        found.push_back(address);
                }
                // Errors of one datagram (an ICMP refusal of a target) do not end the listening.
                receive();
            });
    };
    receive();
    io.run();
    return found;
}

}  // namespace asa_cli
