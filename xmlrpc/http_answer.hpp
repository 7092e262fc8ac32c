// The HTTP side of an answer: which requests are XML-RPC calls, and what the others get.
#pragma once

#include <optional>

#include <boost/beast/http.hpp>

#include "dispatcher.hpp"

namespace xmlrpc::detail {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// Fills `res` with the answer to a whole request. POST to "/" or "/RPC2" is an XML-RPC call,
// answered into the body `res` already holds (its memory is reused); anything else gets a
// plain HTTP error. The method runs on the calling thread.
void respond(const Request& req, const Dispatcher& dispatcher, Response& res);

// The HTTP answer to a request that could not be read whole (413, 431, 400), or none when
// the client is gone or too slow to deserve one.
std::optional<Response> refusal(const boost::system::error_code& ec);

}  // namespace xmlrpc::detail
