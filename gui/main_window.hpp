// The launcher's one window: serial port and network interface choice, the Start/Stop
// button, the running server's address, the log view, and the menus.
#pragma once

#include <map>
#include <memory>
#include <set>

#include <QMainWindow>
#include <QString>
#include <QTranslator>

#include "gui/language.hpp"
#include "gui/port_check.hpp"
#include "gui/server_type.hpp"
#include "gui/service_state.hpp"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;

namespace gui {

class ComboBoxForCOMs;
class ObjectForSendingMSG;
class QueueForTasks;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int MIN_WIDTH = 650;
    static constexpr int MIN_HEIGHT_CONNECTED = 140;
    static constexpr int MIN_HEIGTH_DISCONNECTED = 70;

    // The address that the network interface "localhost" stands for.
    static constexpr const char* LOCALHOST_IP = "127.0.0.1";

    // The interface language comes from config.ini; `web_port` from the command line. The
    // three service threads start here, idle until the Start button.
    explicit MainWindow(int web_port, QWidget* parent = nullptr,
                        const QString& localhost_ip = LOCALHOST_IP);

    // Written only by the GUI thread, at a start; null before the first. The serial-port
    // text, "virtual" or "real", and the address the XML-RPC and web servers listen on.
    QString com_port;
    QString measurer_type;
    QString server_ip;
    int web_server_port;

    // For each service: its port was free at the last port check.
    std::map<ServerType, bool> _start_info_in_memory;
    // The services' start and stop flags and the values of the current run, shared with
    // the service threads.
    const std::shared_ptr<ServiceState> services = std::make_shared<ServiceState>();

public slots:
    void show_log(const QString& line);
    void show_or_hide_text_edit_with_logs(bool on);
    void add_or_remove_file_handler_for_logs(bool on);
    void select_language();
    void set_server_settings();
    void show_info();
    void copy_info(const QString& text);
    void open_server_site();
    void translate_ui();
    void start_or_stop_server(bool on);
    void handle_port_checking(const gui::PortCheckResult& result);
    void handle_server_started(gui::ServerType server_type);
    void handle_server_stopped(gui::ServerType server_type);
    void handle_server_failed(gui::ServerType server_type);

public:
    void _set_sizes();
    void _set_widgets_for_running_server(bool running);
    void _set_info_about_server();
    void _start_server();
    void _stop_server();
    void _start_threads();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _init_ui();
    // Loads and installs the language's translation (none for Russian) and records the
    // language in the application's "language" property.
    void _install_translation(Language language);
    void _remember_size();
    // The start decision, on the last port-check result of a start.
    void _decide_start();
    // The responder and the web server, once the XML-RPC server runs.
    void _start_side_services();
    void _back_to_stopped();
    // A modal warning titled "Информация"; the first "{}" of the translated text gets the
    // port, the second the address. It does not hold up the handler that shows it.
    void _warn(const char* source_text, int port, const QString& address);

    // Where the Start/Stop button is in its cycle.
    enum class ControlState { stopped, checking, starting, running, stopping };
    ControlState _control_state = ControlState::stopped;
    // The services whose stop a stop still waits for before the button is usable again.
    std::set<ServerType> _awaited_stops;

    QString localhost_ip_;
    // Shared with the service threads, which outlive the window.
    std::shared_ptr<QueueForTasks> _tasks_to_check_ports;
    std::shared_ptr<ObjectForSendingMSG> _object_to_emit_signals;

    QTranslator translator_;
    int _width = MIN_WIDTH;
    int _height = 300;

    QMenu* menu_settings = nullptr;
    QMenu* menu_info = nullptr;
    QAction* action_show_logs = nullptr;
    QAction* action_save_logs = nullptr;
    QAction* action_select_language = nullptr;
    QAction* action_set_server_settings = nullptr;
    QAction* action_show_info = nullptr;

    QLabel* label_com_ports = nullptr;
    ComboBoxForCOMs* combo_box_com_ports = nullptr;
    QLabel* label_network_interface = nullptr;
    QComboBox* combo_box_network_interface = nullptr;
    QPushButton* button_start_stop = nullptr;

    QGroupBox* group_box_info = nullptr;
    QLabel* label_ip_address = nullptr;
    QLineEdit* line_edit_ip_address = nullptr;
    QLabel* label_port = nullptr;
    QLineEdit* line_edit_port = nullptr;
    QPushButton* button_open_site = nullptr;

    QTextEdit* text_edit_info = nullptr;
};

}  // namespace gui
