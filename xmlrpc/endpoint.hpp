// The XML-RPC endpoint: serves its connections side by side on the thread that calls
// handle_request(), and runs the methods on that thread, one call at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "connection_limits.hpp"
#include "dispatcher.hpp"

namespace xmlrpc {

namespace detail {
class ConnectionBoard;
class Listener;
}  // namespace detail

class Endpoint {
public:
    static constexpr std::size_t BODY_LIMIT = xmlrpc::BODY_LIMIT;
    static constexpr std::size_t MAX_CONNECTIONS = xmlrpc::MAX_CONNECTIONS;

    // Binds and listens at once, with address reuse so that a restart can bind again
    // immediately. An empty address means all IPv4 interfaces; port 0 picks a free port.
    // Throws boost::system::system_error when the address cannot be bound.
    Endpoint(const std::string& address, unsigned short port, Deadlines deadlines = {});
    ~Endpoint();

    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    void add_method(const std::string& name, Method method) {
        dispatcher_.add(name, std::move(method));
    }
    const Dispatcher& dispatcher() const { return dispatcher_; }

    // Serves every connection while it waits, without a time limit, until one whole request
    // is due; runs its method here and returns once the answer is written (or another
    // request is due meanwhile, so that a client that reads slowly holds nobody). Also
    // returns when a connection has ended without an answer (closed at once, broken, too
    // slow, malformed, too large; failures are reported on standard error), so the caller
    // looks at its stop condition once per connection or request, as before. Requests are not
    // logged. Whole requests are answered one at a time in the order they became whole. POST to "/"
    // or "/RPC2" is an XML-RPC call; anything else gets a plain HTTP error. Throws only when the
    // endpoint has been closed.
    void handle_request();

    // Closes every connection and releases the listening socket; the port is free again.
    void close();

    unsigned short port() const;

private:
    // Declared first so that it outlives the sessions that the context still holds.
    std::unique_ptr<detail::ConnectionBoard> board_;
    Deadlines deadlines_;
    Dispatcher dispatcher_;
    boost::asio::io_context ioc_;
    // The context waits for connections even while none is pending.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::unique_ptr<detail::Listener> listener_;
};

}  // namespace xmlrpc
