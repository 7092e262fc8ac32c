// One client connection of the endpoint: reads its requests within their deadlines, hands
// each whole request to the endpoint, and writes the answer back when the endpoint has
// made it. Keeps the connection for the next request when the client asks to.
// Threading: every member is used on the endpoint's one thread only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "connection_limits.hpp"
#include "dispatcher.hpp"
#include "http_answer.hpp"

namespace xmlrpc::detail {

class ConnectionBoard;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(boost::asio::ip::tcp::socket socket, ConnectionBoard& board,
            const Deadlines& deadlines);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Joins the board and waits for the first request.
    void start();

    // Answers the request read last (its turn has come): runs the method and starts writing.
    void answer(const Dispatcher& dispatcher);
    bool writing() const { return writing_; }

    // Waiting for a request's first byte; such a session may be closed to make room.
    bool idle() const { return idle_; }
    std::chrono::steady_clock::time_point idle_since() const { return idle_since_; }

    // Ends the connection at once; pending operations finish as aborted.
    void close();

private:
    void wait_for_request();
    void on_first_bytes(const boost::beast::error_code& ec, std::size_t bytes);
    void read_request();
    void on_request(const boost::beast::error_code& ec);
    void write(bool refused);
    void on_written(const boost::beast::error_code& ec, bool refused);
    void drain();
    void drain_more();
    void end();

    boost::beast::tcp_stream stream_;
    ConnectionBoard& board_;
    const Deadlines& deadlines_;
    std::string peer_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    Response res_;
    std::size_t dispatched_ = 0;  // requests handed to the endpoint's methods
    std::size_t answered_ = 0;    // answers written whole
    bool idle_ = false;
    std::chrono::steady_clock::time_point idle_since_;
    bool writing_ = false;
    bool ended_ = false;
};

}  // namespace xmlrpc::detail
