#include "revealer_server.hpp"

#include <array>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "mdserver/common/logger.hpp"
#include "revealer_request.hpp"
#include "xmlrpc/client.hpp"
#include "xmlrpc/errors.hpp"

namespace revealer_server {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

// A request name is outside input: control characters are shown escaped so that a request
// cannot forge log lines or drive the terminal.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

// The XML-RPC server listens on every interface when its address is empty (or the wildcard
// address); the loopback address reaches it then.
std::string reachable_address(const std::string& server_ip) {
    return server_ip.empty() || server_ip == "0.0.0.0" ? std::string("127.0.0.1") : server_ip;
}

}  // namespace

// The responder's event loop and endpoint; touched only by the thread that runs the cycles.
struct RevealerServer::Loop {
    RevealerSignals* signals;
    RevealerSettings settings;
    asio::io_context ioc;
    // Keeps run_for() waiting out its slice even when there is no endpoint to serve.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ioc);
    bool creation_attempted = false;
    std::optional<udp::socket> socket;
    std::array<char, 64 * 1024> datagram{};
    udp::endpoint sender;

    std::atomic<unsigned short> bound_port{0};

    Loop(RevealerSignals* s, RevealerSettings st) : signals(s), settings(std::move(st)) {}

    void create_endpoint();
    void receive_next();
    void datagram_received(std::size_t size);
};

void RevealerServer::Loop::create_endpoint() {
    creation_attempted = true;
    try {
        const udp::endpoint local{asio::ip::make_address_v4(settings.address), settings.port};
        udp::socket s(ioc);
        s.open(local.protocol());
        s.set_option(asio::socket_base::reuse_address(true));
        s.bind(local);
        bound_port = s.local_endpoint().port();
        socket.emplace(std::move(s));
    } catch (const std::exception& e) {
        LOG_ERROR("Exception was thrown while creating revealer-server: {}", e.what());
        if (signals) signals->emit_revealer_server_failed();
        return;
    }
    LOG_INFO("Revealer-server was started");
    if (signals) signals->emit_revealer_server_started();
    receive_next();
}

void RevealerServer::Loop::receive_next() {
    socket->async_receive_from(
        asio::buffer(datagram), sender, [this](boost::system::error_code ec, std::size_t size) {
            if (ec == asio::error::operation_aborted) return;
            if (ec)
                fmt::print(stderr, "Discovery endpoint failed to receive: {}\n", ec.message());
            else
                datagram_received(size);
            receive_next();
        });
}

void RevealerServer::Loop::datagram_received(std::size_t size) {
    RevealerRequest request;
    try {
        request = parse_revealer_request({datagram.data(), size});
    } catch (const std::invalid_argument& e) {
        // Outside the log: anybody on the network can send such datagrams.
        fmt::print(stderr, "Discovery request from {}:{} ignored: {}\n",
                   sender.address().to_string(), sender.port(), e.what());
        return;
    }
    LOG_INFO("REQUEST: {}, PORT: {}", printable(request.name), request.port);
    boost::system::error_code ec;
    socket->send_to(asio::buffer(REVEALER_RESPONSE), udp::endpoint{sender.address(), request.port},
                    0, ec);
    if (ec)
        fmt::print(stderr, "Discovery answer to {}:{} not sent: {}\n", sender.address().to_string(),
                   request.port, ec.message());
}

bool send_terminating_request(const std::string& server_ip, unsigned short server_port,
                              std::chrono::milliseconds deadline) {
    try {
        xmlrpc::call(reachable_address(server_ip), server_port, "get_status_buttons", {}, deadline);
        return true;
    } catch (const xmlrpc::ConnectionRefused&) {
        // The server is no longer listening: it has already seen its stop flag.
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to send the terminating request to the server: {}", e.what());
        return false;
    }
}

RevealerServer::RevealerServer(RevealerSignals* object_to_emit_signals, RevealerSettings settings)
    : loop_(std::make_unique<Loop>(object_to_emit_signals, std::move(settings))) {}

RevealerServer::~RevealerServer() = default;

unsigned short RevealerServer::local_port() const {
    return loop_->bound_port.load();
}

RevealerServer::Cycle RevealerServer::run_cycle(const std::function<std::string()>& get_server_ip,
                                                const std::function<bool()>& start_event,
                                                const std::function<bool()>& stop_event) {
    auto& loop = *loop_;
    if (!start_event()) {
        std::this_thread::sleep_for(loop.settings.idle_poll);
        return Cycle::idle;
    }
    const std::string server_ip = get_server_ip();

    // Made once per program run: a failure leaves the responder deaf until the program ends.
    if (!loop.creation_attempted) loop.create_endpoint();
    // Datagrams are read only here; those that come meanwhile wait in the socket's queue.
    while (!stop_event()) loop.ioc.run_for(loop.settings.slice);

    while (stop_event()) {
        if (send_terminating_request(server_ip, loop.settings.server_port,
                                     loop.settings.request_deadline)) {
            LOG_INFO("Revealer-server was stopped");
            if (loop.signals) loop.signals->emit_revealer_server_stopped();
            return Cycle::stopped;
        }
        std::this_thread::sleep_for(loop.settings.retry_pause);
    }
    // The next start decision came first.
    return Cycle::abandoned;
}

void run_revealer_server(const std::function<std::string()>& get_server_ip,
                         const std::function<bool()>& start_event,
                         const std::function<bool()>& stop_event,
                         RevealerSignals* object_to_emit_signals,
                         const RevealerSettings& settings) {
    RevealerServer server(object_to_emit_signals, settings);
    for (;;) server.run_cycle(get_server_ip, start_event, stop_event);
}

}  // namespace revealer_server
