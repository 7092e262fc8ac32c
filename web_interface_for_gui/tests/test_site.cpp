// The shipped site, served as the program serves it: both pages and everything they use.
#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "web_interface_for_gui/web_interface_for_gui.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Sends one HTTP/1.1 GET over a fresh loopback connection and reads one whole response with Beast.
http::response<http::string_body> get(unsigned short port, const std::string& target) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint{asio::ip::make_address_v4("127.0.0.1"), port});
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return res;
}

// Every match of the pattern's first group, with `prefix` put before it.
void collect(const std::string& text, const std::regex& pattern, const std::string& prefix,
             std::set<std::string>& out) {
    // The results go into a set, so a file used several times or by both pages is kept once.
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        out.insert(prefix + (*it)[1].str());
}

TEST(Site, BothPagesTellHowToConnectAndEveryFileTheyUseIsServed) {
    // Port 0 lets the system pick a free port, which port() then reports. The empty log path means
    // no target is answered with the log.
    auto server = web_interface::create_web_server("127.0.0.1", 0, nullptr, {ASA_WEB_SITE_DIR, {}});
    ASSERT_NE(server, nullptr);
    const auto port = server->port();
    std::atomic<bool> done{false};
    // Each handle_request serves at most one client or returns after its accept timeout, so the
    // flag is seen between calls.
    std::thread serving([&] {
        while (!done) server->handle_request();
    });

    std::set<std::string> used;
    // "/" must serve the same site as the explicit page. Both are checked for the same function
    // names and connection details.
    for (const std::string page : {"/", "/index_en.html"}) {
        SCOPED_TRACE(page);
        const auto res = get(port, page);
        ASSERT_EQ(res.result(), http::status::ok);
        EXPECT_EQ(res[http::field::content_type], "text/html");
        const auto& body = res.body();
        for (const std::string function :
             {"set_settings", "get_settings", "get_ivc", "trigger_measurement",
              "get_status_buttons", "get_temp_probes", "calibrate", "get_last_operation_status",
              "set_coefficients", "get_coefficients"})
            EXPECT_NE(body.find("<code>" + function + "</code>"), std::string::npos) << function;
        for (const std::string text :
             {"8888", "8008", "8080", "DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00"})
            EXPECT_NE(body.find(text), std::string::npos) << text;
        // Links within the page and to the log are not files of the site.
        collect(body, std::regex(R"re((?:href|src)="([^"#/][^"#]*)")re"), "", used);
    }
    const auto css = get(port, "/static/css/common.css");
    EXPECT_EQ(css[http::field::content_type], "text/css");
    // The stylesheet names images as "../images/NAME" relative to static/css/, so the prefix turns
    // them into site paths.
    collect(css.body(), std::regex(R"re(url\("\.\./images/([^"]+)"\))re"), "static/images/", used);

    // Comparing the whole set also fails when a page starts using a file that is not listed here.
    EXPECT_EQ(used,
              (std::set<std::string>{
                  "index.html", "index_en.html", "static/css/common.css", "static/images/K42.png",
                  "static/images/bg_content.gif", "static/images/bg_header.gif",
                  "static/images/bg_left.gif", "static/images/bg_nav.gif",
                  "static/images/bg_page.gif", "static/images/logo_header.gif",
                  "static/images/favicon-16x16.png", "static/images/favicon-32x32.png"}));
    for (const auto& file : used) {
        SCOPED_TRACE(file);
        // Each collected name is requested from the site root. It must be served, not redirected
        // or missing.
        EXPECT_EQ(get(port, "/" + file).result(), http::status::ok);
    }
    // The serving thread leaves its loop after its current handle_request returns.
    done = true;
    serving.join();
}

}  // namespace
