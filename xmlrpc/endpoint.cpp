#include "endpoint.hpp"

#include <array>
#include <optional>
#include <stdexcept>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "run_until_done.hpp"

namespace xmlrpc {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Connection failures go to standard error, never to the log: the endpoint logs no requests.
void report(const std::string& peer, std::string_view step, const beast::error_code& ec) {
    fmt::print(stderr, "Exception occurred during processing of request from {}: {}: {}\n", peer, step,
               ec.message());
}

std::string peer_of(const tcp::socket& socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    return ec ? std::string("an unknown peer") : fmt::format("{}:{}", peer.address().to_string(), peer.port());
}

tcp::endpoint local_endpoint(asio::io_context& ioc, const std::string& address, unsigned short port) {
    // An empty address binds every IPv4 interface.
    if (address.empty()) return {asio::ip::address_v4::any(), port};
    tcp::resolver resolver(ioc);
    return *resolver.resolve(address, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service)
                .begin();
}

// "/RPC2/", "//RPC2" and "/RPC2?x" all name "/RPC2".
std::string normalised_path(std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    std::string path;
    for (char c : target)
        if (c != '/' || path.empty() || path.back() != '/') path += c;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

Response plain_answer(http::status status, unsigned version, std::string text) {
    Response res{status, version};
    res.set(http::field::content_type, "text/plain");
    res.body() = std::move(text);
    return res;
}

// XML-RPC calls are POSTs to "/" (what the system's own client uses) or "/RPC2".
Response answer(const Request& req, const Dispatcher& dispatcher) {
    if (req.method() != http::verb::post) {
        auto res = plain_answer(http::status::method_not_allowed, req.version(), "Only POST is supported\n");
        res.set(http::field::allow, "POST");
        return res;
    }
    const auto target = req.target();
    const auto path = normalised_path({target.data(), target.size()});
    if (path != "/" && path != "/RPC2") return plain_answer(http::status::not_found, req.version(), "No such page\n");
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, "text/xml");
    dispatcher.answer(req.body(), res.body());
    return res;
}

// The HTTP answer to a request that could not be read whole, or none when the client is
// gone or too slow to deserve one.
std::optional<Response> refusal(const beast::error_code& ec) {
    if (ec == http::error::body_limit)
        return plain_answer(http::status::payload_too_large, 11, "Request body too large\n");
    if (ec == http::error::header_limit)
        return plain_answer(http::status::request_header_fields_too_large, 11, "Request header too large\n");
    if (ec.category() == http::make_error_code(http::error::bad_target).category() && ec != http::error::partial_message)
        return plain_answer(http::status::bad_request, 11, "Malformed request\n");
    return std::nullopt;
}

// Reads and drops what the client still sends after a refusal, so that it sees the refusal
// rather than a reset connection.
void drain(beast::tcp_stream& stream, asio::io_context& ioc, std::chrono::milliseconds deadline) {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(deadline);
    std::array<char, 64 * 1024> sink;
    while (!detail::run_until_done(ioc, [&](auto done) { stream.async_read_some(asio::buffer(sink), done); })) {
    }
}

}  // namespace

Endpoint::Endpoint(const std::string& address, unsigned short port, std::chrono::milliseconds read_deadline)
    : acceptor_(ioc_), read_deadline_(read_deadline) {
    const auto local = local_endpoint(ioc_, address, port);
    acceptor_.open(local.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(local);
    acceptor_.listen();
}

void Endpoint::handle_request() {
    if (!acceptor_.is_open()) throw std::logic_error("the XML-RPC endpoint is closed");

    // Wait for the next client without a time limit: the serving loop relies on it.
    tcp::socket socket(ioc_);
    beast::error_code ec;
    acceptor_.accept(socket, ec);
    if (ec) return report("a client", "accept", ec);
    const auto peer = peer_of(socket);
    beast::tcp_stream stream(std::move(socket));

    // Read the one request, within the deadline as a whole so that trickling does not help.
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(BODY_LIMIT);
    stream.expires_after(read_deadline_);
    ec = detail::run_until_done(ioc_, [&](auto done) { http::async_read(stream, buffer, parser, done); });
    // A client that connects and leaves without a byte (a port probe) needs no answer.
    if (ec == http::error::end_of_stream) return;

    std::optional<Response> res;
    if (ec) {
        report(peer, "read", ec);
        res = refusal(ec);
        if (!res) return;
    } else {
        res = answer(parser.get(), dispatcher_);
    }

    // One request per connection.
    res->keep_alive(false);
    res->prepare_payload();
    stream.expires_after(read_deadline_);
    if (const auto written = detail::run_until_done(ioc_, [&](auto done) { http::async_write(stream, *res, done); }))
        return report(peer, "write", written);
    if (ec) return drain(stream, ioc_, read_deadline_);
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
}

void Endpoint::close() {
    beast::error_code ignored;
    acceptor_.close(ignored);
}

unsigned short Endpoint::port() const {
    beast::error_code ec;
    return acceptor_.local_endpoint(ec).port();
}

}  // namespace xmlrpc
