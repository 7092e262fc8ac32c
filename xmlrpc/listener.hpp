// The endpoint's listening socket: accepts connections and starts a session for each,
// while the board has room. When it is full, a new connection waits in the listen queue
// until one closes, or the connection that has waited longest for a request is closed.
// Threading: every member is used on the endpoint's one thread only.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "connection_board.hpp"
#include "connection_limits.hpp"

namespace xmlrpc::detail {

class Listener {
public:
    // Binds and listens at once, with address reuse. Throws boost::system::system_error.
    Listener(boost::asio::io_context& ioc, const boost::asio::ip::tcp::endpoint& local,
             ConnectionBoard& board, const Deadlines& deadlines);

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void start() { accept_when_room(); }
    void close();
    bool is_open() const { return acceptor_.is_open(); }
    unsigned short port() const;

private:
    void accept_when_room();
    void accept();

    boost::asio::ip::tcp::acceptor acceptor_;
    ConnectionBoard& board_;
    const Deadlines& deadlines_;
    // A connection waits in the listen queue for a session to leave or become idle.
    bool waiting_for_room_ = false;
};

}  // namespace xmlrpc::detail
