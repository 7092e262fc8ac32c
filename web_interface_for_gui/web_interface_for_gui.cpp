/*
 * Serves the web site over HTTP one connection at a time in a blocking loop. create_web_server
 * binds and listens. handle_request waits up to TIMEOUT seconds for one client and passes its
 * socket to Impl::serve. serve reads one request within a deadline, picks an answer, adds standard
 * headers and writes it with keep-alive off. The answer is 501 for other methods, the log file for
 * a GET of its path, and otherwise static_answer over the canonical site root. run_web_server_once
 * ties one server's life to the start and stop flags and emits the signals. All socket work runs
 * on the Impl's single io_context.
 */
#include "web_interface_for_gui.hpp"

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "mdserver/common/logger.hpp"
#include "site_answer.hpp"
#include "xmlrpc/run_until_done.hpp"

namespace web_interface {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Request = http::request<http::empty_body>;

// The result views Beast's characters without copying, so it lives only as long as the request it
// came from.
std::string_view std_view(beast::string_view text) {
    return {text.data(), text.size()};
}

// The one path that is not a file of the site.
constexpr std::string_view LOG_PATH = "/log.txt";

std::string peer_of(const tcp::socket& socket) {
    beast::error_code ec;
    // The peer may already have gone, so a failing remote_endpoint is reported as an unknown peer
    // instead of throwing.
    const auto peer = socket.remote_endpoint(ec);
    return ec ? std::string("an unknown peer") : peer.address().to_string();
}

// Requests and connection failures go to standard error, outside the log; the request line
// is outside input, so it is printed quoted and escaped.
void report_request(const std::string& peer, const Request& req, unsigned status) {
    // Beast stores the version as 10 × major + minor, so 11 prints as "1.1".
    const auto line = fmt::format("{} {} HTTP/{}.{}", std_view(req.method_string()),
                                  std_view(req.target()), req.version() / 10, req.version() % 10);
    fmt::print(stderr, "{} - - [{:%d/%b/%Y %H:%M:%S}] {:?} {} -\n", peer,
               fmt::localtime(std::time(nullptr)), line, status);
}

void report_failure(const std::string& peer, std::string_view what) {
    fmt::print(stderr, "Web request from {} failed: {}\n", peer, what);
}

void add_standard_headers(http::fields& headers) {
    headers.set(http::field::server, "asaserver-web");
    // HTTP dates are in GMT, hence gmtime instead of localtime.
    headers.set(http::field::date,
                fmt::format("{:%a, %d %b %Y %H:%M:%S GMT}", fmt::gmtime(std::time(nullptr))));
}

// The log file as it is at this moment; the GUI may be appending to it.
std::optional<StringResponse> log_answer(const std::filesystem::path& log_file,
                                         const std::string& peer) {
    std::ifstream in(log_file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The check comes after reading. A missing file is not open and yields no answer at all, while
    // an existing empty file yields an empty 200.
    if (!in.is_open() || in.bad()) {
        report_failure(peer, fmt::format("cannot read {}", log_file.string()));
        return std::nullopt;
    }
    // The 10 makes this an HTTP/1.0 response, whatever version the request used.
    StringResponse res{http::status::ok, 10};
    res.set("Content-type", "text/plain");
    res.body() = std::move(bytes);
    // prepare_payload sets Content-Length from the body.
    res.prepare_payload();
    return res;
}

}  // namespace

// The io_context is shared by accepting, reading and writing. root is set canonical at creation,
// and an empty log_file disables the log path.
struct WebServer::Impl {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::filesystem::path root;
    std::filesystem::path log_file;

    // The answer to a request that was read whole, or none when the client gets none.
    std::optional<Response> answer(const Request& req, const std::string& peer) const {
        const bool head = req.method() == http::verb::head;
        // Any method other than GET and HEAD gets 501, with Allow naming the two that are served.
        if (!head && req.method() != http::verb::get) {
            StringResponse res{http::status::not_implemented, 10};
            res.set(http::field::content_type, "text/plain");
            res.set(http::field::allow, "GET, HEAD");
            res.body() = "Only GET and HEAD are supported\n";
            res.prepare_payload();
            return res;
        }
        // This is an exact comparison with the raw target, so a query, a HEAD or a path that only
        // resolves to "/log.txt" falls through to the site.
        if (!head && !log_file.empty() && std_view(req.target()) == LOG_PATH) {
            auto res = log_answer(log_file, peer);
            // The StringResponse is moved into the Response variant. A failed read stays empty, so
            // the client gets no answer.
            return res ? std::optional<Response>(std::move(*res)) : std::nullopt;
        }
        return static_answer(root, std_view(req.target()), head);
    }

    void serve(tcp::socket socket);
};

void WebServer::Impl::serve(tcp::socket socket) {
    const auto peer = peer_of(socket);
    beast::tcp_stream stream(std::move(socket));

    // The whole request within the deadline, so that a client trickling bytes cannot hold the
    // server (and its reaction to the stop flag) for long.
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    // Beast's stream timer aborts the read once READ_DEADLINE passes.
    stream.expires_after(READ_DEADLINE);
    auto ec = xmlrpc::detail::run_until_done(
        ioc, [&](auto done) { http::async_read(stream, buffer, parser, done); });
    // A client that connects and leaves without a byte (a port check) needs no answer.
    if (ec == http::error::end_of_stream) return;

    std::optional<Response> res;
    if (ec) {
        report_failure(peer, ec.message());
        // Only parse errors from Beast's HTTP category get a 400. A partial message, where the
        // client left mid-request, and network or timeout errors just close the connection.
        if (ec.category() != http::make_error_code(http::error::bad_target).category() ||
            ec == http::error::partial_message)
            return;
        StringResponse bad{http::status::bad_request, 10};
        bad.set(http::field::content_type, "text/plain");
        bad.body() = "Malformed request\n";
        bad.prepare_payload();
        res = std::move(bad);
    } else {
        res = answer(parser.get(), peer);
        // No answer also means the request is not reported, only the failure inside log_answer.
        if (!res) return;
        report_request(peer, parser.get(),
                       std::visit([](const auto& r) { return r.result_int(); }, *res));
    }

    std::visit(
        [&](auto& message) {
            add_standard_headers(message.base());
            // Each connection carries exactly one request, so the answer tells the client the
            // connection closes.
            message.keep_alive(false);
            // The deadline is set again, because the read may have used up most of the earlier
            // one.
            stream.expires_after(WRITE_DEADLINE);
            if (const auto written = xmlrpc::detail::run_until_done(
                    ioc, [&](auto done) { http::async_write(stream, message, done); }))
                report_failure(peer, written.message());
        },
        *res);
    // Errors from shutting down are left in ec and ignored.
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
}

WebServer::WebServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebServer::~WebServer() = default;

bool WebServer::handle_request() {
    auto& ioc = impl_->ioc;
    tcp::socket socket(ioc);
    std::optional<beast::error_code> accepted;
    // The handler records the outcome. An empty optional later means the accept has not completed
    // yet.
    impl_->acceptor.async_accept(socket, [&](beast::error_code ec) { accepted = ec; });
    // The previous run left the io_context stopped, and without restart run_for would return at
    // once.
    ioc.restart();
    ioc.run_for(std::chrono::seconds{TIMEOUT});
    if (!accepted) {
        // No client came within TIMEOUT. Cancelling and running again lets the handler finish with
        // operation_aborted, so accepted is set before it is read and no handler refers to the
        // socket afterwards.
        impl_->acceptor.cancel();
        ioc.restart();
        ioc.run();
    }
    if (*accepted) {
        // A cancelled accept is the normal timeout and is not reported.
        if (*accepted != asio::error::operation_aborted)
            report_failure("a client", accepted->message());
        return false;
    }
    // Blocks until the one request is answered or dropped.
    impl_->serve(std::move(socket));
    return true;
}

void WebServer::close() {
    beast::error_code ignored;
    // Errors are ignored, so closing has no failure to report.
    impl_->acceptor.close(ignored);
}

unsigned short WebServer::port() const {
    beast::error_code ec;
    // Gives the bound port, which is how a caller that asked for port 0 learns the port chosen.
    return impl_->acceptor.local_endpoint(ec).port();
}

std::unique_ptr<WebServer> create_web_server(const std::string& server_ip, int server_port,
                                             WebServerSignals* object_to_emit_signals,
                                             const WebSite& site) {
    auto impl = std::make_unique<WebServer::Impl>();
    try {
        // The check is needed because the cast below would wrap an out-of-range port. For example
        // 70000 fails here as invalid_argument and is reported like a bind failure.
        if (server_port < 0 || server_port > 65535)
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "no such port");
        const tcp::endpoint local{
            server_ip.empty() ? asio::ip::address_v4::any() : asio::ip::make_address_v4(server_ip),
            static_cast<unsigned short>(server_port)};
        impl->acceptor.open(local.protocol());
        // A restart right after a stop must bind again although old connections linger.
        impl->acceptor.set_option(asio::socket_base::reuse_address(true));
        impl->acceptor.bind(local);
        impl->acceptor.listen();
    } catch (const std::exception& e) {
        // Every failure is logged once, printed with its reason, and signalled once, and the
        // caller gets a null server.
        LOG_ERROR("Failed to start web-server at port {}", server_port);
        fmt::print(stderr, "Web server not started at {}:{}: {}\n", server_ip, server_port,
                   e.what());
        if (object_to_emit_signals) object_to_emit_signals->emit_web_server_failed();
        return nullptr;
    }
    std::error_code ec;
    // An empty root means the current directory. Errors are left in ec and not acted on.
    const auto root = site.root.empty() ? std::filesystem::current_path(ec) : site.root;
    // The root is made absolute and normalized, with symlinks resolved in the part that exists.
    impl->root = std::filesystem::weakly_canonical(root, ec);
    impl->log_file = site.log_file;
    LOG_INFO("Web-server is listening address {}:{}", server_ip, server_port);
    if (object_to_emit_signals) object_to_emit_signals->emit_web_server_started();
    return std::unique_ptr<WebServer>(new WebServer(std::move(impl)));
}

WebRun run_web_server_once(const std::function<AddressAndPort()>& get_server_ip_and_port,
                           const std::function<bool()>& start_event,
                           const std::function<bool()>& stop_event,
                           WebServerSignals* object_to_emit_signals, const WebSite& site,
                           std::chrono::milliseconds idle_poll) {
    // While the start flag is down, each call sleeps one idle_poll and returns idle, so a caller's
    // loop does not spin.
    if (!start_event()) {
        std::this_thread::sleep_for(idle_poll);
        return WebRun::idle;
    }
    const auto [server_ip, server_port] = get_server_ip_and_port();
    auto server = create_web_server(server_ip, server_port, object_to_emit_signals, site);
    if (!server) {
        // Trying again at once would repeat the failure and its warning; the next start may
        // succeed.
        while (!stop_event()) std::this_thread::sleep_for(idle_poll);
        if (object_to_emit_signals) object_to_emit_signals->emit_web_server_stopped();
        return WebRun::failed;
    }
    while (!stop_event()) server->handle_request();
    // The acceptor is closed before returning, so the next start can bind the same port.
    server->close();
    LOG_INFO("Web-server was stopped");
    if (object_to_emit_signals) object_to_emit_signals->emit_web_server_stopped();
    return WebRun::stopped;
}

void run_web_server(const std::function<AddressAndPort()>& get_server_ip_and_port,
                    const std::function<bool()>& start_event,
                    const std::function<bool()>& stop_event,
                    WebServerSignals* object_to_emit_signals, const WebSite& site) {
    // Never returns. Each pass is one idle poll, one failed start or one full server life, using
    // the default idle poll.
    for (;;)
        run_web_server_once(get_server_ip_and_port, start_event, stop_event, object_to_emit_signals,
                            site);
}

}  // namespace web_interface
