/*
 * Makes one XML-RPC call over a fresh HTTP/1.1 connection. It writes the call document into a POST
 * request, resolves the host, then connects, sends and reads on a private io_context, handing each
 * asynchronous step to run_until_done and checking its error code. Every failed step goes through
 * one lambda that throws an error naming the method, host:port and step. The answer body is parsed
 * only after an HTTP 200.
 */
#include "client.hpp"

#include <fmt/format.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "errors.hpp"
#include "messages.hpp"
#include "run_until_done.hpp"

namespace xmlrpc {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Answers carry whole IV-curves and coefficient tables; this is far above either.
constexpr std::size_t ANSWER_LIMIT = 64 * 1024 * 1024;

}  // namespace

typegate::Value call(const std::string& host, unsigned short port, const std::string& method,
                     const typegate::List& params, std::chrono::milliseconds deadline) {
    http::request<http::string_body> req{http::verb::post, "/", 11};
    req.set(http::field::host, fmt::format("{}:{}", host, port));
    req.set(http::field::content_type, "text/xml");
    req.body() = write_call(method, params);
    // One call per connection: the socket is shut down once the answer has been read.
    req.keep_alive(false);
    req.prepare_payload();

    const auto where = fmt::format("{}:{}", host, port);
    // Throws the failure of one step; a refused connection is told apart.
    const auto fail = [&](std::string_view step, const beast::error_code& ec) {
        const auto text =
            fmt::format("XML-RPC call {} to {}: {} failed: {}", method, where, step, ec.message());
        if (ec == asio::error::connection_refused) throw ConnectionRefused(text);
        throw TransportError(text);
    };

    asio::io_context ioc;
    beast::error_code ec;
    // The lookup is synchronous and runs before the deadline is set, so its time is not bounded by
    // it.
    const auto addresses = tcp::resolver(ioc).resolve(host, std::to_string(port), ec);
    if (ec) fail("name lookup", ec);

    beast::tcp_stream stream(ioc);
    // This one expiry covers connect, send and receive together; with the default 10 s, a connect
    // taking 4 s leaves 6 s for the rest.
    stream.expires_after(deadline);
    if ((ec = detail::run_until_done(ioc,
                                     [&](auto done) { stream.async_connect(addresses, done); })))
        fail("connect", ec);
    if ((ec =
             detail::run_until_done(ioc, [&](auto done) { http::async_write(stream, req, done); })))
        fail("send", ec);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A larger answer body makes the receive step fail as a TransportError.
    parser.body_limit(ANSWER_LIMIT);
    if ((ec = detail::run_until_done(
             ioc, [&](auto done) { http::async_read(stream, buffer, parser, done); })))
        fail("receive", ec);
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);

    const auto& res = parser.get();
    if (res.result() != http::status::ok)
        throw TransportError(fmt::format("XML-RPC call {} to {}: HTTP {} {}", method, where,
                                         res.result_int(), std::string(res.reason())));
    try {
        // Only ParseError is translated here; any other exception from parse_response passes to
        // the caller unchanged.
        return parse_response(res.body());
    } catch (const ParseError& e) {
        throw TransportError(
            fmt::format("XML-RPC call {} to {}: malformed answer: {}", method, where, e.what()));
    }
}

}  // namespace xmlrpc
