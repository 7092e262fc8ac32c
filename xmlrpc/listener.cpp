/*
 * Accepts connections while the board has room and starts a Session for each. When the board is
 * full, it waits until the acceptor is readable, then asks the board to close its oldest idle
 * session; if none can go, it sets waiting_for_room_ and stops. The board's room callback later
 * resumes it. Each accept completion loops back through accept_when_room, so accepting goes on
 * until close() shuts the acceptor.
 */
#include "listener.hpp"

#include <memory>

#include "connection_report.hpp"
#include "http_session.hpp"

namespace xmlrpc::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(asio::io_context& ioc, const tcp::endpoint& local, ConnectionBoard& board,
                   const Deadlines& deadlines)
    : acceptor_(ioc), board_(board), deadlines_(deadlines) {
    acceptor_.open(local.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(local);
    acceptor_.listen();
    // The exchange clears the flag, so a room notice arriving while no connection is parked does
    // nothing, and a parked wait resumes only once.
    board_.on_room([this] {
        if (!std::exchange(waiting_for_room_, false)) return;
        accept_when_room();
    });
}

void Listener::accept_when_room() {
    if (!acceptor_.is_open()) return;
    if (board_.has_room()) return accept();
    // Full: only a connection that is actually waiting costs an idle one its place.
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& ec) {
        if (ec) return;
        if (board_.has_room() || board_.close_oldest_idle()) return accept();
        waiting_for_room_ = true;
    });
}

void Listener::accept() {
    acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        // An abort or a closed acceptor ends the loop; any other accept error is reported and
        // accepting goes on.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            report("a client", "accept", ec);
        } else {
            std::make_shared<Session>(std::move(socket), board_, deadlines_)->start();
        }
        accept_when_room();
    });
}

void Listener::close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

unsigned short Listener::port() const {
    boost::system::error_code ec;
    return acceptor_.local_endpoint(ec).port();
}

}  // namespace xmlrpc::detail
