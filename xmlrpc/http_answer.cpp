/*
 * Turns a whole parsed request into its HTTP answer, sending POSTs to an XML-RPC path through the
 * dispatcher and everything else to a plain-text error, and maps read errors to the refusal a
 * client should still receive.
 */
#include "http_answer.hpp"

#include <string>
#include <string_view>

namespace xmlrpc::detail {

namespace {

namespace http = boost::beast::http;

// "/RPC2/", "//RPC2" and "/RPC2?x" all name "/RPC2".
std::string normalised_path(std::string_view target) {
    // Example: "//RPC2/?x" is cut to "//RPC2/", its slash run collapses to "/RPC2/", and the
    // trailing slash goes, giving "/RPC2"; a lone "/" keeps its slash, and an empty target stays
    // empty and is answered 404.
    target = target.substr(0, target.find_first_of("?#"));
    std::string path;
    for (char c : target)
        if (c != '/' || path.empty() || path.back() != '/') path += c;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void plain_answer(Response& res, http::status status, std::string_view text) {
    res.result(status);
    res.set(http::field::content_type, "text/plain");
    res.body().assign(text);
}

}  // namespace

// XML-RPC calls are POSTs to "/" (what the system's own client uses) or "/RPC2".
void respond(const Request& req, const Dispatcher& dispatcher, Response& res) {
    res.version(req.version());
    if (req.method() != http::verb::post) {
        plain_answer(res, http::status::method_not_allowed, "Only POST is supported\n");
        res.set(http::field::allow, "POST");
        return;
    }
    const auto target = req.target();
    if (const auto path = normalised_path({target.data(), target.size()});
        path != "/" && path != "/RPC2")
        return plain_answer(res, http::status::not_found, "No such page\n");
    res.result(http::status::ok);
    res.set(http::field::content_type, "text/xml");
    // Faults are answered with status 200 as well, since answer never throws.
    dispatcher.answer(req.body(), res.body());
}

std::optional<Response> refusal(const boost::system::error_code& ec) {
    Response res;
    res.version(11);
    if (ec == http::error::body_limit) {
        plain_answer(res, http::status::payload_too_large, "Request body too large\n");
    } else if (ec == http::error::header_limit) {
        plain_answer(res, http::status::request_header_fields_too_large,
                     "Request header too large\n");
    } else if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
               ec != http::error::partial_message && ec != http::error::end_of_stream) {
        plain_answer(res, http::status::bad_request, "Malformed request\n");
    } else {
        return std::nullopt;
    }
    return res;
}

}  // namespace xmlrpc::detail
