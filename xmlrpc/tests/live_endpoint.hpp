// An endpoint on a real loopback socket, served by its own thread, and the raw HTTP client
// the endpoint tests talk to it with.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "xmlrpc/client.hpp"
#include "xmlrpc/endpoint.hpp"
#include "xmlrpc/errors.hpp"

namespace asa_test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

inline constexpr const char* HOST = "127.0.0.61";

// One raw HTTP connection to the endpoint. Reads give up after a generous time, so that a
// fault in the endpoint fails a test instead of hanging it.
class Connection {
public:
    explicit Connection(const tcp::endpoint& where) : socket_(ioc_) {
        socket_.connect(where);
        const timeval patience{20, 0};
        ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    }
    void send(const std::string& bytes) {
        boost::system::error_code ignored;
        asio::write(socket_, asio::buffer(bytes), ignored);
    }
    // The next whole answer as it came (status line, header, body), or "" when the
    // connection ended first.
    std::string answer() {
        namespace http = boost::beast::http;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        boost::system::error_code ec;
        http::read(socket_, buffer_, parser, ec);
        if (ec) return "";
        std::ostringstream out;
        out << parser.get();
        return out.str();
    }
    // Whether the endpoint has closed the connection by now, without waiting.
    bool closed_now() {
        char byte;
        const auto got = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Waits until the endpoint closes the connection; false if it sends bytes instead.
    bool closed_by_endpoint() {
        char byte;
        boost::system::error_code ec;
        const auto got = socket_.read_some(asio::buffer(&byte, 1), ec);
        return got == 0 && (ec == asio::error::eof || ec == asio::error::connection_reset);
    }

private:
    asio::io_context ioc_;
    tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
};

class LiveEndpoint {
public:
    explicit LiveEndpoint(xmlrpc::Deadlines deadlines = {300ms, 30s})
        : endpoint_(HOST, 0, deadlines) {
        endpoint_.add_method("echo",
                             [](const typegate::List& params) { return typegate::Value(params); });
        endpoint_.add_method("refuse", [](const typegate::List&) -> typegate::Value {
            throw xmlrpc::Fault(-9, "refused");
        });
        endpoint_.add_method("fail", [](const typegate::List&) -> typegate::Value {
            throw std::runtime_error("broke");
        });
        endpoint_.add_method("null", [](const typegate::List&) { return typegate::Value(); });
    }
    void start() {
        server_ = std::thread([this] {
            while (!stopping_) endpoint_.handle_request();
        });
    }
    ~LiveEndpoint() {
        stopping_ = true;
        // One empty connection wakes the serving thread so that it sees the flag.
        asio::io_context ioc;
        tcp::socket wake(ioc);
        boost::system::error_code ignored;
        wake.connect(where(), ignored);
        wake.close();
        if (server_.joinable()) server_.join();
    }
    unsigned short port() const { return endpoint_.port(); }
    tcp::endpoint where() const { return {asio::ip::make_address(HOST), port()}; }
    xmlrpc::Endpoint& endpoint() { return endpoint_; }

    typegate::Value call(const std::string& method, const typegate::List& params = {}) {
        return xmlrpc::call(HOST, port(), method, params, 5s);
    }

    // Sends `request` as it is on a new connection and returns the answer.
    std::string raw(const std::string& request) {
        Connection connection(where());
        connection.send(request);
        return connection.answer();
    }

private:
    xmlrpc::Endpoint endpoint_;
    std::atomic<bool> stopping_{false};
    std::thread server_;
};

inline std::string post(const std::string& target, const std::string& body,
                        const std::string& extra_headers = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string call_document(const std::string& method, const std::string& params_xml = "") {
    return "<?xml version='1.0'?><methodCall><methodName>" + method + "</methodName><params>" +
           params_xml + "</params></methodCall>";
}

inline std::string status_line(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

inline std::string body_of(const std::string& answer) {
    const auto end_of_head = answer.find("\r\n\r\n");
    return end_of_head == std::string::npos ? std::string() : answer.substr(end_of_head + 4);
}

}  // namespace asa_test
