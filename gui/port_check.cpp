/*
 * Tests with a single blocking TCP connect whether a port is taken. It returns the host, port and
 * service it was given, so that the queued result can be matched to its service.
 */
#include "gui/port_check.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace gui {

PortCheckResult check_open_port(const QString& host, int port, ServerType server_type) {
    namespace ip = boost::asio::ip;
    PortCheckResult result{host, port, false, server_type};

    boost::system::error_code ec;
    const auto address = ip::make_address_v4(host.toStdString(), ec);
    // A host that is not IPv4 text, or a port outside 0 to 65535, returns the result with open
    // still false and tries no connection.
    if (ec || port < 0 || port > 65535) return result;

    boost::asio::io_context io;
    ip::tcp::socket socket(io);
    socket.connect(ip::tcp::endpoint(address, static_cast<unsigned short>(port)), ec);
    result.open = !ec;
    // The close error goes into ec and is dropped; only the connect decides the result.
    socket.close(ec);
    return result;
}

}  // namespace gui
