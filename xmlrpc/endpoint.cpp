/*
 * Runs an XML-RPC endpoint on one io_context. The constructor binds and starts the listener, which
 * registers sessions on the shared board. handle_request pumps the context one handler at a time
 * until the board yields a due session, answers it on the calling thread, and keeps pumping until
 * that answer is written. close shuts the listener before ending the sessions.
 */
#include "endpoint.hpp"

#include <stdexcept>

#include <boost/asio/ip/address.hpp>

#include "answer_memory.hpp"
#include "connection_board.hpp"
#include "http_session.hpp"
#include "listener.hpp"

namespace xmlrpc {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

tcp::endpoint local_endpoint(asio::io_context& ioc, const std::string& address,
                             unsigned short port) {
    // An empty address binds every IPv4 interface.
    if (address.empty()) return {asio::ip::address_v4::any(), port};
    tcp::resolver resolver(ioc);
    // The first resolved address is used; passive and numeric_service ask for a bindable address
    // and a port given as digits.
    return *resolver
                .resolve(address, std::to_string(port),
                         tcp::resolver::passive | tcp::resolver::numeric_service)
                .begin();
}

}  // namespace

Endpoint::Endpoint(const std::string& address, unsigned short port, Deadlines deadlines)
    : board_(std::make_unique<detail::ConnectionBoard>(MAX_CONNECTIONS)),
      deadlines_(deadlines),
      work_(asio::make_work_guard(ioc_)),
      listener_(std::make_unique<detail::Listener>(ioc_, local_endpoint(ioc_, address, port),
                                                   *board_, deadlines_)) {
    detail::keep_answer_memory();
    listener_->start();
}

Endpoint::~Endpoint() {
    close();
}

void Endpoint::handle_request() {
    if (!listener_->is_open()) throw std::logic_error("the XML-RPC endpoint is closed");
    for (;;) {
        if (auto session = board_->next_due()) {
            session->answer(dispatcher_);
            // The answer leaves before we return, unless another request is due meanwhile.
            while (session->writing() && !board_->has_due()) ioc_.run_one();
            return;
        }
        if (board_->take_unanswered_end()) return;
        ioc_.run_one();
    }
}

void Endpoint::close() {
    // The listener closes first so that no new session joins while the board ends the open ones.
    listener_->close();
    board_->close_all();
}

unsigned short Endpoint::port() const {
    return listener_->port();
}

}  // namespace xmlrpc
