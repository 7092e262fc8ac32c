// The window's Start/Stop control of its three services: the port checks on the XML-RPC
// server's thread, the start decision, the flags, and what the window does with the
// services' reports.
#define ASA_LOG_MODULE_FILE "main_window.cpp"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

#include "gui/combo_box_for_coms.hpp"
#include "gui/log_file.hpp"
#include "gui/main_window.hpp"
#include "gui/main_window_texts.hpp"
#include "gui/object_for_sending_msg.hpp"
#include "gui/program_dir.hpp"
#include "gui/queue_for_tasks.hpp"
#include "gui/service_ports.hpp"
#include "gui/service_threads.hpp"
#include "mdserver/common/logger.hpp"
#include "mdserver/measurers/measurer_interface.hpp"
#include "mdserver/rpc/server.hpp"

namespace gui {

namespace {

// The title of every warning from _warn, passed through translation like the texts below it.
constexpr const char* WARNING_TITLE = "Информация";
// Shown when the port check found the XML-RPC port taken. Each text's first "{}" gets the port and
// its second the address.
constexpr const char* SERVER_PORT_BUSY =
    "Не получилось запустить сервер. Проверьте, что порт {} для сетевого адреса {} не "
    "используется.";
constexpr const char* REVEALER_PORT_BUSY =
    "Не получилось запустить revealer-сервер. Проверьте, что порт {} для сетевого адреса {} не "
    "используется.";
constexpr const char* WEB_PORT_BUSY =
    "Не получилось запустить веб-сервер. Проверьте, что порт {} для сетевого адреса {} не "
    "используется, либо укажите другой порт с помощью флага -p или в меню Настройки -> "
    "Настройки сервера.";
// The "failed" texts are for a service whose port looked free but which could not be started all
// the same.
constexpr const char* SERVER_FAILED =
    "Не удалось запустить сервер. Проверьте, что порт {} для сетевого адреса {} не используется.";
constexpr const char* REVEALER_FAILED =
    "Не удалось запустить revealer-сервер. Проверьте, что порт {} для сетевого адреса {} не "
    "используется.";
constexpr const char* WEB_FAILED =
    "Не удалось запустить веб-сервер. Проверьте, что порт {} для сетевого адреса {} не "
    "используется, либо укажите другой порт с помощью флага -p.";

}  // namespace

// Every connection is queued, because the signals are emitted on the service threads; the slots
// then run on the GUI thread.
void MainWindow::_start_threads() {
    _tasks_to_check_ports = std::make_shared<QueueForTasks>();
    _object_to_emit_signals = std::make_shared<ObjectForSendingMSG>();
    connect(_tasks_to_check_ports.get(), &QueueForTasks::task_performed, this,
            &MainWindow::handle_port_checking, Qt::QueuedConnection);
    connect(_object_to_emit_signals.get(), &ObjectForSendingMSG::server_failed, this,
            &MainWindow::handle_server_failed, Qt::QueuedConnection);
    connect(_object_to_emit_signals.get(), &ObjectForSendingMSG::server_started, this,
            &MainWindow::handle_server_started, Qt::QueuedConnection);
    connect(_object_to_emit_signals.get(), &ObjectForSendingMSG::server_stopped, this,
            &MainWindow::handle_server_stopped, Qt::QueuedConnection);

    // The site is served from the web directory only, wherever the working directory is.
    const web_interface::WebSite site{
        web_directory().toStdString(),
        QDir(get_dir_name()).absoluteFilePath(LOG_FILE_NAME).toStdString()};
    // The threads are detached and never end. They keep their own copies of the shared pointers,
    // so this state outlives the window.
    start_service_threads({services, _tasks_to_check_ports, _object_to_emit_signals, site});
}

// The button stays disabled until the cycle settles: a started or failed report after a start, or
// the last awaited stop after a stop.
void MainWindow::start_or_stop_server(bool on) {
    button_start_stop->setEnabled(false);
    if (on) {
        _start_server();
        // Setting checking after the tasks are queued is still early enough, since the results
        // reach the window only through the event loop.
        _control_state = ControlState::checking;
    } else {
        _stop_server();
        _control_state = ControlState::stopping;
    }
    // Turns the window's widgets to the running or the stopped look as soon as the button is
    // pressed.
    _set_widgets_for_running_server(on);
}

// Called by start_or_stop_server: reads the window's choices into the members and queues the three
// port checks.
void MainWindow::_start_server() {
    com_port = combo_box_com_ports->currentText();
    measurer_type = com_port == mdserver::VIRTUAL_MEASURER ? mdserver::VIRTUAL_MEASURER
                                                           : mdserver::REAL_MEASURER;
    // "localhost" maps to the address given at construction; any other interface uses the
    // machine's network address.
    server_ip = combo_box_network_interface->currentText() == "localhost"
                    ? localhost_ip_
                    : QString::fromStdString(mdserver::get_ip_address());

    // Run on the XML-RPC server's thread, so that a slow answer never blocks the window; the
    // results come back in this order, the web server's last.
    const QString ip = server_ip;
    // The lambdas capture copies because they run on the XML-RPC server's thread while the GUI
    // thread may rewrite these members.
    const int web_port = web_server_port;
    _tasks_to_check_ports->put_task(
        [ip] { return check_open_port(ip, SERVER_PORT, ServerType::MEASURER_SERVER); });
    // The responder is checked on its own fixed address and port, not on the chosen interface.
    _tasks_to_check_ports->put_task([] {
        return check_open_port(REVEALER_SERVER_IP_ADDRESS, REVEALER_SERVER_PORT,
                               ServerType::REVEALER_SERVER);
    });
    _tasks_to_check_ports->put_task(
        [ip, web_port] { return check_open_port(ip, web_port, ServerType::WEB_SERVER); });
}

// Results that arrive outside the checking state belong to an abandoned start and are ignored.
void MainWindow::handle_port_checking(const PortCheckResult& result) {
    if (_control_state != ControlState::checking) return;
    const bool free = !result.open;
    _start_info_in_memory[result.server_type] = free;
    if (!free) {
        const std::string host = result.host.toStdString();
        // Only a taken XML-RPC port is logged as an error; for the other two services only that
        // service is skipped.
        switch (result.server_type) {
            case ServerType::MEASURER_SERVER:
                LOG_ERROR(
                    "Port {} with network IP address '{}' is busy. Server could not be started",
                    result.port, host);
                _warn(SERVER_PORT_BUSY, result.port, result.host);
                break;
            case ServerType::REVEALER_SERVER:
                LOG_WARNING(
                    "Port {} with network IP address '{}' is busy. Revealer-server could not be "
                    "started",
                    result.port, host);
                _warn(REVEALER_PORT_BUSY, result.port, result.host);
                break;
            case ServerType::WEB_SERVER:
                LOG_WARNING(
                    "Port {} with network IP address '{}' is busy. Web-server could not be started",
                    result.port, host);
                _warn(WEB_PORT_BUSY, result.port, result.host);
                break;
        }
    }
    // The web server's result is queued last on a single thread, so when it comes all three ports
    // are recorded.
    if (result.server_type == ServerType::WEB_SERVER) _decide_start();
}

void MainWindow::_decide_start() {
    // Only a taken XML-RPC port stops the whole start; a taken responder or web port just leaves
    // that service out later.
    if (!_start_info_in_memory[ServerType::MEASURER_SERVER]) {
        _back_to_stopped();
        return;
    }
    services->set_start_values({server_ip.toStdString(), measurer_type.toStdString(),
                                com_port.toStdString(), web_server_port});
    // Cleared before start_event is set, so the server thread never sees its start together with
    // the previous run's stop.
    services->stop_event = false;
    services->start_event = true;
    _set_info_about_server();
    // The side services wait in this state for the XML-RPC server's started report.
    _control_state = ControlState::starting;
}

void MainWindow::_start_side_services() {
    // Only beside a running XML-RPC server: the responder's stop wakes it, and a server
    // that could not be created leaves nothing else to stop.
    const bool revealer = _start_info_in_memory[ServerType::REVEALER_SERVER];
    // As in _decide_start, the stop flag is written before the start flag, and a service whose
    // port was taken gets a stop flag instead.
    services->stop_event_revealer = !revealer;
    services->start_event_revealer = revealer;
    const bool web = _start_info_in_memory[ServerType::WEB_SERVER];
    services->stop_event_web = !web;
    services->start_event_web = web;
}

// Every flag is flipped at once. The stops the window then waits for are the XML-RPC server's
// always and the web server's only if it took its start.
void MainWindow::_stop_server() {
    const ServiceState::Stopping stopping = services->stop_all();
    _awaited_stops = {ServerType::MEASURER_SERVER};
    // The port check of the next start must not find the web server still listening.
    if (stopping.web_reports_stop) _awaited_stops.insert(ServerType::WEB_SERVER);
    // The XML-RPC server looks at its stop flag only once a request has come.
    if (!stopping.revealer_wakes_server) wake_server_to_stop(services, server_ip.toStdString());
}

// Undoes the start: unchecks and re-enables the button and returns the widgets to their stopped
// look.
void MainWindow::_back_to_stopped() {
    button_start_stop->setChecked(false);
    _set_widgets_for_running_server(false);
    button_start_stop->setEnabled(true);
    _control_state = ControlState::stopped;
}

void MainWindow::handle_server_started(ServerType server_type) {
    switch (server_type) {
        case ServerType::MEASURER_SERVER:
            button_start_stop->setEnabled(true);
            text_edit_info->moveCursor(QTextCursor::End);
            // A start report that arrives after Stop was pressed enables the button but starts no
            // side service.
            if (_control_state == ControlState::starting) {
                _start_side_services();
                _control_state = ControlState::running;
            }
            break;
        case ServerType::WEB_SERVER:
            // The site button lights only while the run is current, never for a web server
            // reporting after a stop.
            if (_control_state == ControlState::running) button_open_site->setEnabled(true);
            break;
        case ServerType::REVEALER_SERVER:
            break;
    }
}

void MainWindow::handle_server_stopped(ServerType server_type) {
    switch (server_type) {
        case ServerType::MEASURER_SERVER:
            text_edit_info->moveCursor(QTextCursor::End);
            // Clearing it also ends the wake-up thread of _stop_server, which loops while
            // stop_event is true.
            services->stop_event = false;
            break;
        case ServerType::REVEALER_SERVER:
            services->start_event_revealer = false;
            break;
        case ServerType::WEB_SERVER:
            services->start_event_web = false;
            break;
    }
    // Erasing a service that was never awaited, such as the responder, changes nothing.
    _awaited_stops.erase(server_type);
    // Only the last awaited stop re-enables the button; a stop report while not stopping changes
    // the state of nothing.
    if (_control_state == ControlState::stopping && _awaited_stops.empty()) {
        button_start_stop->setEnabled(true);
        _control_state = ControlState::stopped;
    }
}

void MainWindow::handle_server_failed(ServerType server_type) {
    switch (server_type) {
        case ServerType::REVEALER_SERVER:
            _warn(REVEALER_FAILED, REVEALER_SERVER_PORT, REVEALER_SERVER_IP_ADDRESS);
            break;
        case ServerType::WEB_SERVER:
            // The XML-RPC server keeps running without the web server, so only the site button
            // goes off.
            button_open_site->setEnabled(false);
            _warn(WEB_FAILED, web_server_port, server_ip);
            break;
        case ServerType::MEASURER_SERVER:
            // Its thread waits for the start to be withdrawn before it serves again.
            services->start_event = false;
            _warn(SERVER_FAILED, SERVER_PORT, server_ip);
            _back_to_stopped();
            break;
    }
}

void MainWindow::_warn(const char* source_text, int port, const QString& address) {
    QString text = tr_main(source_text);
    for (const QString& value : {QString::number(port), address}) {
        const int at = text.indexOf("{}");
        if (at >= 0) text.replace(at, 2, value);
    }
    // Shown without a nested event loop: later results and reports are handled meanwhile
    // exactly as without the box.
    auto* box =
        new QMessageBox(QMessageBox::Warning, tr_main(WARNING_TITLE), text, QMessageBox::Ok, this);
    // The box frees itself when closed; as a child of the window it also goes with the window.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(true);
    box->show();
}

}  // namespace gui
