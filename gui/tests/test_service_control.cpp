// The Start/Stop control end to end: one window, as in the program, on the offscreen platform
// with its three real service threads; real clients of the XML-RPC server, the discovery
// responder and the web page server; and sockets that the test puts on their ports. The
// XML-RPC server listens on an address of its own (its port is fixed), the responder on the
// fixed discovery port, which this program holds under a test lock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCursor>
#include <QTextEdit>
#include <QUdpSocket>

#include "gui/main_window.hpp"
#include "gui/port_check.hpp"
#include "gui/program_dir.hpp"
#include "gui/tests/support/gui_test_support.hpp"
#include "mdserver/tests/support/log_capture.hpp"
#include "xmlrpc/client.hpp"

namespace {

using namespace std::chrono_literals;
using gui::MainWindow;
using gui::ServerType;

constexpr const char* ADDRESS = "127.0.0.71";
constexpr int SERVER_PORT = 8888;
constexpr int DISCOVERY_PORT = 8008;
constexpr auto LONG_ENOUGH = 20s;
constexpr const char* REVEALER_STOPPED =
    " - INFO - revealer_server.run_cycle: Revealer-server was stopped";

// What the user sees of the control: the button and the server box.
struct ControlView {
    QString button;
    bool on = false;
    bool enabled = false;
    bool info_shown = false;
    QString ip;
    QString port;
    bool operator==(const ControlView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ControlView& v) {
    return out << "{" << v.button.toStdString() << (v.on ? " on" : " off")
               << (v.enabled ? " enabled" : " disabled")
               << (v.info_shown ? " shown '" : " hidden '") << v.ip.toStdString() << "' '"
               << v.port.toStdString() << "'}";
}

const ControlView STOPPED{"Старт", false, true, false, "", ""};
const ControlView CHECKING{"Стоп", true, false, true, "", ""};
const ControlView STARTING{"Стоп", true, false, true, ADDRESS, "8888"};
const ControlView RUNNING{"Стоп", true, true, true, ADDRESS, "8888"};
const ControlView STOPPING{"Старт", false, false, false, "", ""};

// Every distinct view the window shows between two reports of its services: noted before
// each queued call that the application delivers (a report, a port-check result), so that no
// state that lasts from one report to the next is missed, and none is seen half made.
class ViewRecorder : public QObject {
public:
    explicit ViewRecorder(MainWindow& window)
        : button_(window.findChild<QPushButton*>("button_start_stop")),
          box_(window.findChild<QGroupBox*>("group_box_info")),
          ip_(window.findChild<QLineEdit*>("line_edit_ip_address")),
          port_(window.findChild<QLineEdit*>("line_edit_port")) {
        note();
        qApp->installEventFilter(this);
    }
    ~ViewRecorder() override { qApp->removeEventFilter(this); }

    ControlView view() const {
        return {button_->text(),   button_->isChecked(), button_->isEnabled(),
                !box_->isHidden(), ip_->text(),          port_->text()};
    }
    // The views since the last call, the current one first.
    std::vector<ControlView> take() {
        note();
        auto seen = std::move(seen_);
        seen_ = {seen.back()};
        return seen;
    }
    bool shows(const ControlView& wanted) {
        return gui_test::wait_until([&] { return view() == wanted; }, LONG_ENOUGH);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) note();
        return false;
    }

private:
    void note() {
        const ControlView now = view();
        if (seen_.empty() || !(seen_.back() == now)) seen_.push_back(now);
    }

    QPushButton* button_;
    QGroupBox* box_;
    QLineEdit* ip_;
    QLineEdit* port_;
    std::vector<ControlView> seen_;
};

// The texts of the warning boxes on the screen; the boxes are closed.
std::vector<QString> take_warnings(MainWindow& window) {
    std::vector<QString> texts;
    for (auto* box : window.findChildren<QMessageBox*>()) {
        if (!box->isVisible()) continue;
        EXPECT_EQ(box->windowTitle(), "Информация");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_TRUE(box->isModal());
        texts.push_back(box->text());
        box->close();
    }
    return texts;
}

bool server_answers() {
    try {
        const auto answer = xmlrpc::call(ADDRESS, SERVER_PORT, "get_status_buttons", {}, 5s);
        return answer.member("status_code") != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

bool port_refuses(int port) {
    return !gui::check_open_port(ADDRESS, port, ServerType::MEASURER_SERVER).open;
}

// One discovery request from a fresh socket; the answer, or nothing within `wait`.
QByteArray discovery_answer(std::chrono::milliseconds wait) {
    QUdpSocket client;
    client.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const QByteArray request =
        "DISCOVER_BOXMASTER_REQUEST " + QByteArray::number(client.localPort());
    client.writeDatagram(request, QHostAddress::LocalHost, DISCOVERY_PORT);
    if (!client.waitForReadyRead(static_cast<int>(wait.count()))) return {};
    QByteArray answer(static_cast<int>(client.pendingDatagramSize()), '\0');
    client.readDatagram(answer.data(), answer.size());
    return answer;
}

// The responder may take up to a poll to begin its run; requests sent before then may be
// lost (no socket yet), so ask until one is answered.
bool discovery_answers() {
    QByteArray answer;
    gui_test::wait_until(
        [&] {
            answer = discovery_answer(300ms);
            return !answer.isEmpty();
        },
        LONG_ENOUGH);
    return answer == "DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00";
}

// The whole HTTP/1.0 answer to GET `path`, or nothing when no connection is accepted.
QByteArray web_get(int port, const char* path) {
    QTcpSocket client;
    client.connectToHost(ADDRESS, static_cast<quint16>(port));
    if (!client.waitForConnected(5000)) return {};
    client.write(QByteArray("GET ") + path + " HTTP/1.0\r\nHost: " + ADDRESS + "\r\n\r\n");
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(5000)) {
    }
    return client.readAll();
}

QByteArray site_file(const char* name) {
    QFile file(gui::web_directory() + "/" + name);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

int free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress(ADDRESS), 0);
    return probe.serverPort();
}

// A TCP listener on a service's port, made by the test: the port check finds it busy.
std::unique_ptr<QTcpServer> listen_on(const QHostAddress& address, int port) {
    auto listener = std::make_unique<QTcpServer>();
    EXPECT_TRUE(listener->listen(address, static_cast<quint16>(port)))
        << listener->errorString().toStdString();
    return listener;
}

// A window in Russian, whose texts are the source texts themselves.
std::unique_ptr<MainWindow> make_window(int web_port, const QString& localhost_ip) {
    gui_test::write_config("[DEFAULT]\nlanguage = Русский\n\n");
    auto window = std::make_unique<MainWindow>(web_port, nullptr, localhost_ip);
    gui_test::remove_config();
    window->show();
    return window;
}

class ServiceControl : public testing::Test {
protected:
    static void SetUpTestSuite() {
        web_port = free_port();
        window = make_window(web_port, ADDRESS).release();
    }
    static void TearDownTestSuite() { delete window; }

    void SetUp() override { ASSERT_EQ(recorder.view(), STOPPED); }

    template <typename T>
    T* child(const char* name) {
        return window->findChild<T*>(name);
    }
    QPushButton* button() { return child<QPushButton>("button_start_stop"); }
    QPushButton* open_site() { return child<QPushButton>("button_open_site"); }

    void choose_serial_port(const QString& text) {
        child<QComboBox>("combo_box_com_ports")->setEditText(text);
    }

    // Stops a running window and waits until the button is usable again.
    void stop() {
        button()->click();
        EXPECT_EQ(recorder.view(), STOPPING);
        const auto& s = *window->services;
        EXPECT_FALSE(s.start_event || s.start_event_revealer || s.start_event_web);
        EXPECT_TRUE(s.stop_event && s.stop_event_revealer && s.stop_event_web);
        ASSERT_TRUE(recorder.shows(STOPPED));
        EXPECT_EQ(recorder.take(), (std::vector<ControlView>{RUNNING, STOPPING, STOPPED}));
        EXPECT_FALSE(s.start_event || s.start_event_revealer || s.start_event_web);
        EXPECT_FALSE(s.stop_event);
    }

    static inline MainWindow* window = nullptr;
    static inline int web_port = 0;
    ViewRecorder recorder{*window};
};

TEST_F(ServiceControl, StartServesAllThreeServicesAndStopBringsThemDownWakingTheServerOnce) {
    struct Round {
        const char* name;
        QString serial_port;
        QString measurer_type;
        // Stop as soon as the button is usable: the responder may not have begun its run,
        // and then the window wakes the XML-RPC server itself.
        bool stop_at_once;
    };
    const Round rounds[] = {
        {"virtual measurer, all three used", "virtual", "virtual", false},
        {"virtual again: every check passes and every port binds again", "virtual", "virtual",
         false},
        // Last: the responder may report its stop a moment after the window is stopped.
        {"real measurer without a port, stopped at once", "", "real", true},
    };
    auto* view = child<QTextEdit>("text_edit_info");
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        testing_support::LogCapture round_log;
        choose_serial_port(round.serial_port);
        window->show_log("a line before the start");
        view->moveCursor(QTextCursor::Start);

        button()->click();
        EXPECT_EQ(recorder.view(), CHECKING);
        EXPECT_EQ(window->com_port, round.serial_port);
        EXPECT_FALSE(window->com_port.isNull());
        EXPECT_EQ(window->measurer_type, round.measurer_type);
        EXPECT_EQ(window->server_ip, ADDRESS);
        ASSERT_TRUE(recorder.shows(RUNNING));
        EXPECT_EQ(recorder.take(),
                  (std::vector<ControlView>{STOPPED, CHECKING, STARTING, RUNNING}));
        EXPECT_TRUE(view->textCursor().atEnd());
        EXPECT_TRUE(take_warnings(*window).empty());

        if (!round.stop_at_once) {
            EXPECT_TRUE(server_answers());
            EXPECT_TRUE(discovery_answers());
            ASSERT_TRUE(
                gui_test::wait_until([&] { return open_site()->isEnabled(); }, LONG_ENOUGH));
            const QByteArray page = web_get(web_port, "/");
            EXPECT_TRUE(page.startsWith("HTTP/1.0 200 OK\r\n")) << page.left(80).toStdString();
            EXPECT_TRUE(page.endsWith(site_file("index.html")));
        }
        view->moveCursor(QTextCursor::Start);
        stop();
        EXPECT_TRUE(view->textCursor().atEnd());

        EXPECT_EQ(round_log.count(" - INFO - server.run_server: Server was stopped"), 1);
        EXPECT_EQ(round_log.containing("Failed to send the terminating request"), 0);
        if (!round.stop_at_once) {
            // Logged once the server has answered it, maybe after the server's own report.
            EXPECT_TRUE(gui_test::wait_until([&] { return round_log.count(REVEALER_STOPPED) == 1; },
                                             LONG_ENOUGH));
            EXPECT_EQ(round_log.containing("Web-server was stopped"), 1);
        }
        EXPECT_LE(round_log.count(REVEALER_STOPPED), 1);
        EXPECT_TRUE(port_refuses(SERVER_PORT));
        EXPECT_TRUE(port_refuses(web_port));
        EXPECT_TRUE(discovery_answer(500ms).isEmpty());
        EXPECT_FALSE(open_site()->isEnabled());
    }
}

TEST_F(ServiceControl, ABusyPortIsWarnedAboutAndOnlyTheServicesWithFreePortsStart) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QTcpServer>()> occupy;
        QString warning;
        const char* log_line;
        bool server_runs;
        bool discovery_answers;
        bool web_answers;
    };
    const Case cases[] = {
        {"XML-RPC port", [] { return listen_on(QHostAddress(ADDRESS), SERVER_PORT); },
         "Не получилось запустить сервер. Проверьте, что порт 8888 для сетевого адреса "
         "127.0.0.71 не используется.",
         " - ERROR - main_window.handle_port_checking: Port 8888 with network IP address "
         "'127.0.0.71' is busy. Server could not be started",
         false, false, false},
        {"discovery port, over TCP",
         [] { return listen_on(QHostAddress::AnyIPv4, DISCOVERY_PORT); },
         "Не получилось запустить revealer-сервер. Проверьте, что порт 8008 для сетевого адреса "
         "0.0.0.0 не используется.",
         " - WARNING - main_window.handle_port_checking: Port 8008 with network IP address "
         "'0.0.0.0' is busy. Revealer-server could not be started",
         true, false, true},
        {"web port", [] { return listen_on(QHostAddress(ADDRESS), web_port); },
         QString("Не получилось запустить веб-сервер. Проверьте, что порт %1 для сетевого адреса "
                 "127.0.0.71 не используется, либо укажите другой порт с помощью флага -p или в "
                 "меню Настройки -> Настройки сервера.")
             .arg(web_port),
         "is busy. Web-server could not be started", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture case_log;
        const auto listener = c.occupy();
        choose_serial_port("virtual");

        button()->click();
        if (!c.server_runs) {
            ASSERT_TRUE(recorder.shows(STOPPED));
            EXPECT_EQ(recorder.take(), (std::vector<ControlView>{STOPPED, CHECKING, STOPPED}));
            EXPECT_EQ(take_warnings(*window), std::vector<QString>{c.warning});
            EXPECT_EQ(case_log.count(c.log_line), 1);
            EXPECT_EQ(case_log.containing("is listening"), 0);
            EXPECT_FALSE(window->services->start_event);
            continue;
        }
        ASSERT_TRUE(recorder.shows(RUNNING));
        EXPECT_EQ(recorder.take(),
                  (std::vector<ControlView>{STOPPED, CHECKING, STARTING, RUNNING}));
        EXPECT_EQ(take_warnings(*window), std::vector<QString>{c.warning});
        EXPECT_EQ(case_log.containing(c.log_line), 1);

        EXPECT_TRUE(server_answers());
        if (c.discovery_answers) {
            EXPECT_TRUE(discovery_answers());
        }
        if (c.web_answers) {
            ASSERT_TRUE(
                gui_test::wait_until([&] { return open_site()->isEnabled(); }, LONG_ENOUGH));
            EXPECT_TRUE(web_get(web_port, "/").startsWith("HTTP/1.0 200 OK\r\n"));
        } else {
            // The responder has begun its run: the web server had its chance too.
            EXPECT_FALSE(open_site()->isEnabled());
            EXPECT_EQ(case_log.containing("Web-server is listening"), 0);
        }
        if (!c.discovery_answers) {
            EXPECT_TRUE(discovery_answer(500ms).isEmpty());
        }

        stop();
        EXPECT_EQ(case_log.count(" - INFO - server.run_server: Server was stopped"), 1);
        EXPECT_EQ(case_log.containing("Failed to send the terminating request"), 0);
        const int revealer_stops = c.discovery_answers ? 1 : 0;
        EXPECT_TRUE(gui_test::wait_until(
            [&] { return case_log.count(REVEALER_STOPPED) == revealer_stops; }, LONG_ENOUGH));
    }
}

// The port check passes, but the server cannot be created: its address is no IPv4 address
// (the check counts that as free). A window of its own, since the address is the window's.
TEST_F(ServiceControl, AnXmlRpcServerThatCannotBeCreatedIsWarnedAboutAndTheWindowIsUsableAgain) {
    const auto owned_bad_window = make_window(free_port(), "not-an-address");
    MainWindow& bad_window = *owned_bad_window;
    ViewRecorder bad_recorder(bad_window);
    auto* bad_button = bad_window.findChild<QPushButton*>("button_start_stop");
    const auto at = [](const ControlView& view) {
        ControlView with_address = view;
        if (!with_address.ip.isEmpty()) with_address.ip = "not-an-address";
        return with_address;
    };

    // Twice: the second start needs the server's thread back at its port checks.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        testing_support::LogCapture start_log;
        bad_button->click();
        ASSERT_TRUE(bad_recorder.shows(STOPPED));
        EXPECT_EQ(bad_recorder.take(),
                  (std::vector<ControlView>{STOPPED, CHECKING, at(STARTING), STOPPED}));
        EXPECT_EQ(take_warnings(bad_window),
                  std::vector<QString>{"Не удалось запустить сервер. Проверьте, что порт 8888 для "
                                       "сетевого адреса not-an-address не используется."});
        EXPECT_EQ(start_log.containing(" - ERROR - service_threads.run_measurer_server: Server "
                                       "could not be started at not-an-address:8888: "),
                  1);
        EXPECT_FALSE(bad_window.services->start_event);
        // Nothing else was started beside it.
        EXPECT_EQ(start_log.containing("Web-server is listening"), 0);
        EXPECT_EQ(start_log.containing("Revealer-server"), 0);
    }
}

// The web port passes the check but cannot be bound: "-p" takes any integer.
TEST_F(ServiceControl, AWebServerThatCannotBindIsWarnedAboutAndTheOtherServicesRunAndStop) {
    testing_support::LogCapture case_log;
    window->web_server_port = 70000;
    choose_serial_port("virtual");

    button()->click();
    ASSERT_TRUE(recorder.shows(RUNNING));
    std::vector<QString> warnings;
    ASSERT_TRUE(gui_test::wait_until(
        [&] {
            warnings = take_warnings(*window);
            return !warnings.empty();
        },
        LONG_ENOUGH));
    EXPECT_EQ(warnings, std::vector<QString>{
                            "Не удалось запустить веб-сервер. Проверьте, что порт 70000 для "
                            "сетевого адреса 127.0.0.71 не используется, либо укажите другой порт "
                            "с помощью флага -p."});
    EXPECT_EQ(case_log.count(" - ERROR - web_interface_for_gui.create_web_server: Failed to start "
                             "web-server at port 70000"),
              1);
    EXPECT_FALSE(open_site()->isEnabled());
    EXPECT_TRUE(server_answers());
    EXPECT_TRUE(discovery_answers());

    recorder.take();
    stop();
    EXPECT_EQ(case_log.containing("Failed to send the terminating request"), 0);
    window->web_server_port = web_port;
}

// A client that polls wakes the XML-RPC server at a stop long before the responder's
// terminating request, which comes at the responder's next look at its flag: the responder
// then finds nothing listening, and stops as usual without an error.
TEST_F(ServiceControl, AClientThatWakesTheServerFirstLeavesTheResponderNothingToWake) {
    testing_support::LogCapture case_log;
    choose_serial_port("virtual");
    button()->click();
    ASSERT_TRUE(recorder.shows(RUNNING));
    // The responder runs, so the window leaves the waking to it.
    ASSERT_TRUE(discovery_answers());
    recorder.take();

    button()->click();
    EXPECT_TRUE(server_answers());
    ASSERT_TRUE(recorder.shows(STOPPED));
    EXPECT_EQ(recorder.take(), (std::vector<ControlView>{RUNNING, STOPPING, STOPPED}));
    EXPECT_TRUE(
        gui_test::wait_until([&] { return case_log.count(REVEALER_STOPPED) == 1; }, LONG_ENOUGH));
    EXPECT_EQ(case_log.containing("Failed to send the terminating request"), 0);
    EXPECT_TRUE(discovery_answer(500ms).isEmpty());
}

}  // namespace
