// The responder on real UDP sockets on loopback, with a stand-in XML-RPC server to wake.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "mdserver/tests/support/eventually.hpp"
#include "mdserver/tests/support/log_capture.hpp"
#include "revealer_server/revealer_server.hpp"
#include "xmlrpc/client.hpp"
#include "xmlrpc/endpoint.hpp"
#include "xmlrpc/errors.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using udp = asio::ip::udp;
using revealer_server::RevealerServer;
using Cycle = RevealerServer::Cycle;

using testing_support::eventually;

struct RecordedSignals final : revealer_server::RevealerSignals {
    std::atomic<int> started{0}, failed{0}, stopped{0};
    void emit_revealer_server_started() override { ++started; }
    void emit_revealer_server_failed() override { ++failed; }
    void emit_revealer_server_stopped() override { ++stopped; }
};

// The XML-RPC server that the terminating request wakes: counts get_status_buttons calls and
// answers the first `faults` of them with a fault. It serves until its own "quit" call.
class StandInServer {
public:
    explicit StandInServer(int faults = 0) : endpoint_("127.0.0.1", 0) {
        endpoint_.add_method("get_status_buttons",
                             [this, faults](const typegate::List&) -> typegate::Value {
                                 if (++calls <= faults) throw xmlrpc::Fault(1, "not yet");
                                 return 1;
                             });
        endpoint_.add_method("quit", [this](const typegate::List&) -> typegate::Value {
            quit_ = true;
            return 1;
        });
        serving_ = std::thread([this] {
            while (!quit_) endpoint_.handle_request();
        });
    }
    ~StandInServer() {
        xmlrpc::call("127.0.0.1", port(), "quit");
        serving_.join();
    }
    unsigned short port() const { return endpoint_.port(); }
    std::atomic<int> calls{0};

private:
    xmlrpc::Endpoint endpoint_;
    bool quit_ = false;  // the serving thread's own
    std::thread serving_;
};

class Responder : public ::testing::Test {
protected:
    // A cycle still running after a failed check ends, so that its future can be destroyed.
    ~Responder() override {
        start = false;
        stop = true;
    }

    void start_cycle(const std::string& server_ip = "127.0.0.1") {
        stop = false;
        start = true;
        cycle = std::async(std::launch::async, [this, server_ip] {
            return server->run_cycle(
                [this, server_ip] {
                    ++runs;
                    return server_ip;
                },
                [this] { return start.load(); }, [this] { return stop.load(); });
        });
    }
    Cycle stop_cycle() {
        start = false;
        stop = true;
        return cycle.get();
    }
    // Free ports on loopback, the stand-in server to wake, quick retries.
    revealer_server::RevealerSettings test_settings() const {
        revealer_server::RevealerSettings settings;
        settings.address = "127.0.0.1";
        settings.port = 0;
        settings.server_port = stand_in.port();
        settings.retry_pause = 10ms;
        settings.idle_poll = 10ms;
        return settings;
    }
    void make_server() { make_server(test_settings()); }
    void make_server(const revealer_server::RevealerSettings& settings) {
        server.emplace(&signals, settings);
    }

    // A socket on loopback; its port is where a test asks for answers.
    udp::socket udp_socket() {
        return udp::socket(ioc, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    }

    void send(udp::socket& from, const std::string& datagram) {
        from.send_to(asio::buffer(datagram),
                     udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server->local_port()));
    }

    // The next datagram on `to`, with the port it came from; none within the limit is a failure.
    std::pair<std::string, unsigned short> receive(udp::socket& to) {
        std::string data(64 * 1024, '\0');
        udp::endpoint from;
        std::optional<std::size_t> size;
        to.async_receive_from(asio::buffer(data), from, [&](auto ec, std::size_t n) {
            if (!ec) size = n;
        });
        ioc.restart();
        ioc.run_for(10s);
        if (!size) {
            to.cancel();
            ioc.restart();
            ioc.run();
            ADD_FAILURE() << "no answer";
            return {};
        }
        data.resize(*size);
        return {data, from.port()};
    }

    asio::io_context ioc;
    testing_support::LogCapture log;
    RecordedSignals signals;
    StandInServer stand_in;
    std::optional<RevealerServer> server;
    std::atomic<bool> start{false}, stop{false};
    std::atomic<int> runs{0};  // cycles that have seen the start flag
    std::future<Cycle> cycle;
};

TEST_F(Responder, AnswersValidRequestsAtTheNamedPortAndNothingElse) {
    make_server();
    start_cycle();
    ASSERT_TRUE(eventually([&] { return signals.started == 1; }));
    const auto responder_port = server->local_port();

    const struct {
        std::string what;
        std::string datagram;  // "{}" stands for the port the test listens on
        bool answered;
    } cases[] = {
        {"good", "scanner {}", true},         {"further text", "scanner {} and more", true},
        {"line end", "scanner {}\r\n", true}, {"two spaces", "scanner  {}", false},
        {"no port", "scanner", false},        {"non-ASCII", "sc\xc3\xa4nner {}", false},
        {"port 0", "scanner 0", false},       {"port 70000", "scanner 70000", false},
    };
    auto client = udp_socket();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto answers = udp_socket();
        auto next = udp_socket();
        const auto port = answers.local_endpoint().port();
        testing::internal::CaptureStderr();
        send(client, fmt::format(fmt::runtime(c.datagram), port));
        // The responder takes datagrams in order: once the next request is answered, this
        // one has been dealt with.
        send(client, fmt::format("follow-up {}", next.local_endpoint().port()));
        EXPECT_EQ(receive(next).first, "DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00");
        const auto errors = testing::internal::GetCapturedStderr();

        if (c.answered) {
            ASSERT_EQ(answers.available(), 45u);
            const auto [data, from] = receive(answers);
            EXPECT_EQ(data, "DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00");
            EXPECT_EQ(from, responder_port);
            EXPECT_TRUE(log.has(fmt::format(
                " - INFO - revealer_server.datagram_received: REQUEST: scanner, PORT: {}", port)));
        } else {
            EXPECT_EQ(answers.available(), 0u);
        }
        // The standard error stream, which the log shares, tells of every refused request.
        EXPECT_EQ(errors.find("ignored") == std::string::npos, c.answered) << errors;
    }
    // The answer goes to the named port, not to the port the request came from.
    EXPECT_EQ(client.available(), 0u);
    EXPECT_EQ(stop_cycle(), Cycle::stopped);
}

TEST_F(Responder, EveryStopWakesTheServerOnceAndRequestsWaitingMeanwhileAreAnsweredAtTheNextStart) {
    make_server();
    EXPECT_EQ(
        server->run_cycle([] { return "127.0.0.1"; }, [] { return false; }, [] { return false; }),
        Cycle::idle);
    EXPECT_EQ(server->local_port(), 0);

    // An empty server address: the XML-RPC server listens on every interface.
    start_cycle("");
    ASSERT_TRUE(eventually([&] { return signals.started == 1; }));
    EXPECT_EQ(stop_cycle(), Cycle::stopped);
    EXPECT_EQ(stand_in.calls, 1);
    EXPECT_EQ(signals.stopped, 1);

    auto client = udp_socket();
    send(client, fmt::format("while-stopped {}", client.local_endpoint().port()));
    EXPECT_EQ(client.available(), 0u);
    start_cycle();
    EXPECT_EQ(receive(client).first, "DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00");
    EXPECT_EQ(stop_cycle(), Cycle::stopped);
    EXPECT_EQ(stand_in.calls, 2);

    // Started once per program run, stopped at every stop.
    EXPECT_EQ(signals.started, 1);
    EXPECT_EQ(log.count(" - INFO - revealer_server.create_endpoint: Revealer-server was started"),
              1);
    EXPECT_EQ(signals.stopped, 2);
    EXPECT_EQ(log.count(" - INFO - revealer_server.run_cycle: Revealer-server was stopped"), 2);
    EXPECT_EQ(signals.failed, 0);
}

TEST_F(Responder, AnEndpointThatCannotBeMadeIsReportedOnceAndTheServerIsStillWokenAtEveryStop) {
    // A socket that does not allow address reuse holds the port.
    udp::socket holder(ioc, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    auto settings = test_settings();
    settings.port = holder.local_endpoint().port();
    make_server(settings);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        start_cycle();
        ASSERT_TRUE(eventually([&] { return runs == run && signals.failed == 1; }));
        EXPECT_EQ(stop_cycle(), Cycle::stopped);
        EXPECT_EQ(stand_in.calls, run);
    }
    EXPECT_EQ(signals.failed, 1);
    EXPECT_EQ(signals.started, 0);
    EXPECT_EQ(signals.stopped, 2);
    EXPECT_EQ(server->local_port(), 0);
    EXPECT_EQ(log.containing(
                  "ERROR - revealer_server.create_endpoint: Exception was thrown while creating "
                  "revealer-server: "),
              1);
}

TEST_F(Responder, AFailedTerminatingRequestIsSentAgainUntilOneIsAnswered) {
    StandInServer reluctant(2);
    auto settings = test_settings();
    settings.server_port = reluctant.port();
    make_server(settings);
    start_cycle();
    ASSERT_TRUE(eventually([&] { return signals.started == 1; }));
    EXPECT_EQ(stop_cycle(), Cycle::stopped);
    EXPECT_EQ(reluctant.calls, 3);
    EXPECT_EQ(
        log.containing(
            "ERROR - revealer_server.send_terminating_request: Failed to send the terminating "
            "request to the server: "),
        2);
    EXPECT_EQ(signals.stopped, 1);
}

TEST_F(Responder, ClearingTheStopFlagEndsTheRetriesWithoutAStopReport) {
    StandInServer never_answering(std::numeric_limits<int>::max());
    auto settings = test_settings();
    settings.server_port = never_answering.port();
    make_server(settings);
    start_cycle();
    ASSERT_TRUE(eventually([&] { return signals.started == 1; }));
    stop = true;
    ASSERT_TRUE(
        eventually([&] { return log.containing("Failed to send the terminating request") >= 2; }));
    // The next start decision clears the flag.
    stop = false;
    EXPECT_EQ(cycle.get(), Cycle::abandoned);
    EXPECT_EQ(signals.stopped, 0);
    EXPECT_FALSE(log.containing("Revealer-server was stopped"));
}

// A client's request woke the server before the responder did, and the server has stopped:
// nothing listens any more, so there is nothing to wake and nothing to complain about.
TEST_F(Responder, AServerThatNoLongerListensNeedsNoWaking) {
    // A bound TCP socket that does not listen: every connection is refused.
    asio::ip::tcp::acceptor closed(ioc);
    closed.open(asio::ip::tcp::v4());
    closed.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
    auto settings = test_settings();
    settings.server_port = closed.local_endpoint().port();
    make_server(settings);
    start_cycle();
    ASSERT_TRUE(eventually([&] { return signals.started == 1; }));
    start = false;
    stop = true;
    if (!eventually([&] { return signals.stopped == 1; })) {
        stop = false;  // ends the retries, so that the cycle returns
        cycle.get();
        FAIL() << "the responder went on sending the terminating request";
    }
    EXPECT_EQ(cycle.get(), Cycle::stopped);
    EXPECT_EQ(log.containing("Revealer-server was stopped"), 1);
    EXPECT_EQ(log.containing("Failed to send the terminating request"), 0);
}

}  // namespace
