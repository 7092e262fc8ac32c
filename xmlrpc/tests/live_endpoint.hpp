// An endpoint on a real loopback socket, served by its own thread, and the raw HTTP client
// the endpoint tests talk to it with.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "xmlrpc/client.hpp"
#include "xmlrpc/endpoint.hpp"
#include "xmlrpc/errors.hpp"

namespace asa_test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

inline constexpr const char* HOST = "127.0.0.61";

class LiveEndpoint {
public:
    explicit LiveEndpoint(std::chrono::milliseconds deadline = 300ms) : endpoint_(HOST, 0, deadline) {
        endpoint_.add_method("echo", [](const typegate::List& params) { return typegate::Value(params); });
        endpoint_.add_method("refuse", [](const typegate::List&) -> typegate::Value { throw xmlrpc::Fault(-9, "refused"); });
        endpoint_.add_method("fail", [](const typegate::List&) -> typegate::Value { throw std::runtime_error("broke"); });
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

    // Sends `request` as it is and returns everything the endpoint answers until it closes.
    std::string raw(const std::string& request) {
        asio::io_context ioc;
        tcp::socket socket(ioc);
        socket.connect(where());
        asio::write(socket, asio::buffer(request));
        std::string answer;
        boost::system::error_code ec;
        asio::read(socket, asio::dynamic_buffer(answer), ec);
        return answer;
    }

private:
    xmlrpc::Endpoint endpoint_;
    std::atomic<bool> stopping_{false};
    std::thread server_;
};

inline std::string post(const std::string& target, const std::string& body, const std::string& extra_headers = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string call_document(const std::string& method, const std::string& params_xml = "") {
    return "<?xml version='1.0'?><methodCall><methodName>" + method + "</methodName><params>" + params_xml +
           "</params></methodCall>";
}

inline std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

inline std::string body_of(const std::string& answer) {
    const auto end_of_head = answer.find("\r\n\r\n");
    return end_of_head == std::string::npos ? std::string() : answer.substr(end_of_head + 4);
}

}  // namespace asa_test
