#include "http_session.hpp"

#include <fmt/format.h>

#include "connection_board.hpp"
#include "connection_report.hpp"

namespace xmlrpc::detail {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The first read of a request takes what has arrived; the HTTP reader grows the buffer after.
constexpr std::size_t FIRST_READ = 4096;

std::string peer_of(const tcp::socket& socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    return ec ? std::string("an unknown peer")
              : fmt::format("{}:{}", peer.address().to_string(), peer.port());
}

}  // namespace

Session::Session(tcp::socket socket, ConnectionBoard& board, const Deadlines& deadlines)
    : stream_(std::move(socket)),
      board_(board),
      deadlines_(deadlines),
      peer_(peer_of(stream_.socket())) {}

Session::~Session() {
    end();
}

void Session::start() {
    board_.join(*this);
    // Answers go out whole in one write; waiting to coalesce them would only add latency.
    beast::error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
    wait_for_request();
}

void Session::wait_for_request() {
    // Pipelined bytes already start the next request.
    if (buffer_.size() > 0) return read_request();
    idle_ = true;
    idle_since_ = std::chrono::steady_clock::now();
    board_.became_idle();
    if (ended_) return;  // closed at once to make room
    stream_.expires_after(deadlines_.idle);
    stream_.async_read_some(
        buffer_.prepare(FIRST_READ),
        [self = shared_from_this()](const beast::error_code& ec, std::size_t bytes) {
            self->on_first_bytes(ec, bytes);
        });
}

void Session::on_first_bytes(const beast::error_code& ec, std::size_t bytes) {
    idle_ = false;
    if (ended_) return;
    if (ec) {
        // A client that leaves between requests, or a kept connection that idles out, is no
        // failure; a new connection that never sends a request is reported as before.
        const bool quiet = ec == asio::error::eof || (ec == beast::error::timeout && answered_ > 0);
        if (!quiet) report(peer_, "read", ec);
        return end();
    }
    buffer_.commit(bytes);
    read_request();
}

void Session::read_request() {
    parser_.emplace();
    parser_->body_limit(BODY_LIMIT);
    // The whole request within the deadline of its first byte, so that trickling does not help.
    stream_.expires_after(deadlines_.request);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                         self->on_request(ec);
                     });
}

void Session::on_request(const beast::error_code& ec) {
    if (ended_) return;
    if (!ec) {
        // The endpoint answers whole requests one at a time, in the order they became whole.
        stream_.expires_never();
        return board_.request_complete(shared_from_this());
    }
    report(peer_, "read", ec);
    auto refused = refusal(ec);
    if (!refused) return end();
    res_ = std::move(*refused);
    res_.keep_alive(false);
    res_.prepare_payload();
    write(true);
}

void Session::answer(const Dispatcher& dispatcher) {
    if (ended_) return;
    ++dispatched_;
    const auto& req = parser_->get();
    res_ = {};
    res_.body() = board_.take_buffer();
    respond(req, dispatcher, res_);
    // HTTP/1.0 clients, and those that say "Connection: close", get one answer per connection.
    res_.keep_alive(req.version() >= 11 && req.keep_alive());
    res_.prepare_payload();
    write(false);
}

void Session::write(bool refused) {
    writing_ = true;
    stream_.expires_after(deadlines_.request);
    http::async_write(
        stream_, res_,
        [self = shared_from_this(), refused](const beast::error_code& ec, std::size_t) {
            self->on_written(ec, refused);
        });
}

void Session::on_written(const beast::error_code& ec, bool refused) {
    writing_ = false;
    const bool keep_alive = res_.keep_alive();
    board_.give_buffer(std::move(res_.body()));
    if (ended_) return;
    if (ec) {
        report(peer_, "write", ec);
        return end();
    }
    if (refused) return drain();
    if (!keep_alive) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        return end();
    }
    ++answered_;
    wait_for_request();
}

// Reads and drops what the client still sends after a refusal, so that it sees the refusal
// rather than a reset connection.
void Session::drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(deadlines_.request);
    drain_more();
}

void Session::drain_more() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(FIRST_READ),
                            [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                                if (self->ended_) return;
                                if (ec) return self->end();
                                self->drain_more();
                            });
}

void Session::close() {
    end();
}

void Session::end() {
    if (ended_) return;
    ended_ = true;
    idle_ = false;
    beast::error_code ignored;
    stream_.socket().close(ignored);
    board_.leave(*this, dispatched_ == 0);
}

}  // namespace xmlrpc::detail
