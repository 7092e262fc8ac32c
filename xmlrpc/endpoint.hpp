// The XML-RPC endpoint: a listening socket that answers one HTTP request at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "dispatcher.hpp"

namespace xmlrpc {

class Endpoint {
public:
    // A client that has not sent its whole request by then is dropped.
    static constexpr std::chrono::milliseconds READ_DEADLINE{10'000};
    // Larger request bodies are refused (a full coefficient table is about 150 KiB).
    static constexpr std::size_t BODY_LIMIT = 4 * 1024 * 1024;

    // Binds and listens at once, with address reuse so that a restart can bind again
    // immediately. An empty address means all IPv4 interfaces; port 0 picks a free port.
    // Throws boost::system::system_error when the address cannot be bound.
    Endpoint(const std::string& address, unsigned short port,
             std::chrono::milliseconds read_deadline = READ_DEADLINE);

    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    void add_method(const std::string& name, Method method) {
        dispatcher_.add(name, std::move(method));
    }
    const Dispatcher& dispatcher() const { return dispatcher_; }

    // Waits without a time limit for the next connection, reads its one request, answers it
    // and closes the connection. POST to "/" or "/RPC2" is an XML-RPC call; anything else
    // gets a plain HTTP error. A connection that fails (broken, too slow, malformed, too
    // large) is reported on standard error and the call returns as usual. Requests are
    // not logged. Throws only when the endpoint has been closed.
    void handle_request();

    // Releases the listening socket; the port is free again afterwards.
    void close();

    unsigned short port() const;

private:
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::chrono::milliseconds read_deadline_;
    Dispatcher dispatcher_;
};

}  // namespace xmlrpc
