// What the service threads share with the window: the signal object, the port-check queue
// and the port check itself, used across real threads and real sockets.
#include <gtest/gtest.h>

#include <thread>

#include <QSignalSpy>
#include <QTcpServer>
#include <QUdpSocket>

#include "gui/object_for_sending_msg.hpp"
#include "gui/port_check.hpp"
#include "gui/queue_for_tasks.hpp"
#include "gui/tests/support/gui_test_support.hpp"

namespace {

using gui::ServerType;

// Emitted on another thread, received in this one: what a service thread does.
TEST(ObjectForSendingMSG, EachOperationReachesTheGuiThreadAsItsSignalAndService) {
    using Emit = void (gui::ObjectForSendingMSG::*)();
    // Each case pairs one emit operation with the signal it must arrive as and the service type
    // that signal must carry, e.g. emit_revealer_server_failed must arrive as "failed" with
    // REVEALER_SERVER.
    struct Case {
        const char* operation;
        Emit emit_it;
        const char* signal;
        ServerType server_type;
    };
    const Case cases[] = {
        {"emit_server_started", &gui::ObjectForSendingMSG::emit_server_started, "started",
         ServerType::MEASURER_SERVER},
        {"emit_server_stopped", &gui::ObjectForSendingMSG::emit_server_stopped, "stopped",
         ServerType::MEASURER_SERVER},
        {"emit_server_failed", &gui::ObjectForSendingMSG::emit_server_failed, "failed",
         ServerType::MEASURER_SERVER},
        {"emit_revealer_server_failed", &gui::ObjectForSendingMSG::emit_revealer_server_failed,
         "failed", ServerType::REVEALER_SERVER},
        {"emit_revealer_server_started", &gui::ObjectForSendingMSG::emit_revealer_server_started,
         "started", ServerType::REVEALER_SERVER},
        {"emit_revealer_server_stopped", &gui::ObjectForSendingMSG::emit_revealer_server_stopped,
         "stopped", ServerType::REVEALER_SERVER},
        {"emit_web_server_failed", &gui::ObjectForSendingMSG::emit_web_server_failed, "failed",
         ServerType::WEB_SERVER},
        {"emit_web_server_started", &gui::ObjectForSendingMSG::emit_web_server_started, "started",
         ServerType::WEB_SERVER},
        {"emit_web_server_stopped", &gui::ObjectForSendingMSG::emit_web_server_stopped, "stopped",
         ServerType::WEB_SERVER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // A new sender, receiver and list for each case, so that only this case's emission can be
        // counted.
        gui::ObjectForSendingMSG sender;
        std::vector<std::pair<std::string, ServerType>> received;
        QObject receiver;
        // The slot keeps `kind` by value and checks that it runs on the application's thread: the
        // queued connections to a receiver living there deliver through this thread's event loop,
        // not on the emitting thread.
        const auto record = [&](const char* kind) {
            return [&received, kind](ServerType type) {
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                received.emplace_back(kind, type);
            };
        };
        QObject::connect(&sender, &gui::ObjectForSendingMSG::server_started, &receiver,
                         record("started"), Qt::QueuedConnection);
        QObject::connect(&sender, &gui::ObjectForSendingMSG::server_stopped, &receiver,
                         record("stopped"), Qt::QueuedConnection);
        QObject::connect(&sender, &gui::ObjectForSendingMSG::server_failed, &receiver,
                         record("failed"), Qt::QueuedConnection);

        // The emitting thread has finished once join returns, but its queued call is delivered
        // only when this thread processes events.
        std::thread([&] { (sender.*c.emit_it)(); }).join();
        ASSERT_TRUE(gui_test::wait_until([&] { return !received.empty(); }));
        // One more pass over the event queue, so that a second delivery, from a wrong signal
        // connected twice, would be counted before the size is checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].first, c.signal);
        EXPECT_EQ(received[0].second, c.server_type);
    }
}

// A free port: bound and released again.
int closed_port() {
    // The listener is destroyed on return, so the port it was given is released: nothing listens
    // there afterwards.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

TEST(CheckOpenPort, TellsAListeningPortFromAClosedOne) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const int listening = listener.serverPort();
    const int closed = closed_port();

    // The result repeats the host, port and service type it was asked about, beside the answer
    // itself.
    auto result = gui::check_open_port("127.0.0.1", listening, ServerType::WEB_SERVER);
    EXPECT_TRUE(result.open);
    EXPECT_EQ(result.host, "127.0.0.1");
    EXPECT_EQ(result.port, listening);
    EXPECT_EQ(result.server_type, ServerType::WEB_SERVER);

    // Same check against a port with no listener: `open` is false, and the port and type still
    // echo the request.
    result = gui::check_open_port("127.0.0.1", closed, ServerType::MEASURER_SERVER);
    EXPECT_FALSE(result.open);
    EXPECT_EQ(result.port, closed);
    EXPECT_EQ(result.server_type, ServerType::MEASURER_SERVER);

    // "0.0.0.0" is how the responder's port is tested: it reaches listeners on this computer.
    EXPECT_TRUE(gui::check_open_port("0.0.0.0", listening, ServerType::REVEALER_SERVER).open);
}

TEST(CheckOpenPort, AUdpSocketOnThePortDoesNotMakeItBusy) {
    QUdpSocket udp;
    // Port 0 lets the system pick a free UDP port; only a UDP socket holds it, and the check must
    // not count that as busy.
    ASSERT_TRUE(udp.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    EXPECT_FALSE(
        gui::check_open_port("0.0.0.0", udp.localPort(), ServerType::REVEALER_SERVER).open);
}

TEST(CheckOpenPort, AnAddressThatIsNoIpv4AddressIsNotBusy) {
    // An empty string, a host name, an IPv6 address and an IPv4 form with an octet above 255: each
    // is reported not open, with the host echoed unchanged.
    for (const char* host : {"", "localhost", "::1", "300.1.1.1"}) {
        SCOPED_TRACE(host);
        const auto result = gui::check_open_port(host, 8888, ServerType::MEASURER_SERVER);
        EXPECT_FALSE(result.open);
        EXPECT_EQ(result.host, host);
    }
}

TEST(QueueForTasks, RunsTasksInOrderOnTheServerThreadAndReportsEachResultToTheGuiThread) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const int listening = listener.serverPort();
    const int closed = closed_port();

    gui::QueueForTasks queue;
    EXPECT_TRUE(queue.is_empty());
    std::vector<gui::PortCheckResult> results;
    QObject receiver;
    QObject::connect(
        &queue, &gui::QueueForTasks::task_performed, &receiver,
        [&](const gui::PortCheckResult& result) { results.push_back(result); },
        Qt::QueuedConnection);

    // Closed, listening, closed: the results must come back in this order, with `open` true only
    // for the second.
    const std::pair<int, ServerType> checks[] = {{closed, ServerType::MEASURER_SERVER},
                                                 {listening, ServerType::REVEALER_SERVER},
                                                 {closed, ServerType::WEB_SERVER}};
    for (const auto& [port, type] : checks)
        queue.put_task(
            [port = port, type = type] { return gui::check_open_port("127.0.0.1", port, type); });
    EXPECT_FALSE(queue.is_empty());

    // As the XML-RPC server's loop does while stopped.
    std::thread server_thread([&] {
        while (!queue.is_empty()) queue.perform_task();
    });
    // Results are appended by the queued slot on this thread, so they arrive only while waiting
    // here runs the event loop.
    ASSERT_TRUE(gui_test::wait_until([&] { return results.size() == 3; }));
    server_thread.join();

    EXPECT_TRUE(queue.is_empty());
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].server_type, checks[i].second);
        EXPECT_EQ(results[i].port, checks[i].first);
        EXPECT_EQ(results[i].open, checks[i].first == listening);
    }
}

TEST(QueueForTasks, PerformTaskWaitsForATaskToArrive) {
    gui::QueueForTasks queue;
    QSignalSpy performed(&queue, &gui::QueueForTasks::task_performed);
    // The consumer calls perform_task while the queue is still empty; one signal can follow only
    // if that call waits for the task put next instead of returning at once.
    std::thread consumer([&] { queue.perform_task(); });
    queue.put_task([] {
        return gui::PortCheckResult{"127.0.0.1", 1, false, ServerType::WEB_SERVER};
    });
    consumer.join();
    ASSERT_TRUE(gui_test::wait_until([&] { return performed.count() == 1; }));
    // The spy keeps each signal argument as a QVariant, so the result is read back as the
    // registered PortCheckResult type.
    EXPECT_EQ(performed[0][0].value<gui::PortCheckResult>().port, 1);
}

}  // namespace
