// The control channel on a Unix stream socket: any number of clients, one command per line,
// each answered with one line.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

namespace instrument_emulator {

// The reply line to a command line; empty for no reply.
using ControlHandler = std::function<std::string(const std::string&)>;

inline constexpr std::size_t MAX_CONTROL_LINE = 4096;

class ControlServer {
public:
    // Binds at path, replacing a stale socket left there (anything else at the path is refused).
    ControlServer(boost::asio::io_context& io, std::string path, ControlHandler handler);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Stops accepting and removes the socket file; open client sessions end with the io_context.
    void close();

private:
    void accept_next();

    std::string path_;
    ControlHandler handler_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
};

}  // namespace instrument_emulator
