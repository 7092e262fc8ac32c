/*
 * Serves the control protocol on a Unix stream socket. The server accepts clients in a loop and
 * gives each one a ControlSession. The session keeps itself alive through shared_from_this while
 * it reads a line, passes it to the handler and writes back the reply. Sessions hold a reference
 * to the server's handler, so the handler must outlive them. Closing the acceptor ends the accept
 * loop with operation_aborted, which is not logged.
 */
#include "instrument_emulator/control_server.hpp"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "instrument_emulator/emulator_log.hpp"

namespace instrument_emulator {

namespace asio = boost::asio;
using boost::asio::local::stream_protocol;

namespace {

// One client: read a line, answer it, repeat until the client leaves.
class ControlSession : public std::enable_shared_from_this<ControlSession> {
public:
    // The streambuf's maximum size makes a line longer than MAX_CONTROL_LINE fail the read, which
    // ends the session.
    ControlSession(stream_protocol::socket socket, const ControlHandler& handler)
        : socket_(std::move(socket)), input_(MAX_CONTROL_LINE), handler_(handler) {}

    void read_line() {
        asio::async_read_until(
            socket_, input_, '\n',
            [self = shared_from_this()](boost::system::error_code error, std::size_t n) {
                if (error) return;  // client gone, or a line too long
                // n counts through the newline, so n - 1 drops it. consume then discards exactly
                // those bytes and keeps any later lines already received.
                std::string line(asio::buffers_begin(self->input_.data()),
                                 asio::buffers_begin(self->input_.data()) + n - 1);
                self->input_.consume(n);
                self->reply_ = self->handler_(line);
                // An empty reply writes nothing and goes straight back to reading.
                if (self->reply_.empty()) {
                    self->read_line();
                    return;
                }
                // reply_ is a member so that the buffer stays valid until the asynchronous write
                // completes.
                self->reply_ += '\n';
                asio::async_write(self->socket_, asio::buffer(self->reply_),
                                  [self](boost::system::error_code write_error, std::size_t) {
                                      if (!write_error) self->read_line();
                                  });
            });
    }

private:
    stream_protocol::socket socket_;
    asio::streambuf input_;
    const ControlHandler& handler_;
    std::string reply_;
};

}  // namespace

ControlServer::ControlServer(asio::io_context& io, std::string path, ControlHandler handler)
    : path_(std::move(path)), handler_(std::move(handler)), acceptor_(io) {
    namespace fs = std::filesystem;
    // symlink_status judges a symbolic link at the path as itself rather than following it, so
    // such a link is refused, not removed.
    const auto status = fs::symlink_status(path_);
    if (fs::is_socket(status)) {
        fs::remove(path_);
    } else if (fs::exists(status)) {
        throw std::runtime_error("control path " + path_ + " exists and is not a socket");
    }
    const stream_protocol::endpoint endpoint(path_);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen();
    accept_next();
}

ControlServer::~ControlServer() {
    close();
}

void ControlServer::close() {
    if (!acceptor_.is_open()) return;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    std::error_code not_removed;  // already gone is fine
    std::filesystem::remove(path_, not_removed);
}

void ControlServer::accept_next() {
    acceptor_.async_accept([this](boost::system::error_code error, stream_protocol::socket socket) {
        if (error) {
            if (error != asio::error::operation_aborted) {
                emulator_log().error("control socket {}: {}", path_, error.message());
            }
            return;
        }
        std::make_shared<ControlSession>(std::move(socket), handler_)->read_line();
        accept_next();
    });
}

}  // namespace instrument_emulator
