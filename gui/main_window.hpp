// The launcher's one window: serial port and network interface choice, the Start/Stop
// button, the running server's address, the log view, and the menus.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTranslator>

#include "gui/language.hpp"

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

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int MIN_WIDTH = 650;
    static constexpr int MIN_HEIGHT_CONNECTED = 140;
    static constexpr int MIN_HEIGTH_DISCONNECTED = 70;

    // The interface language comes from config.ini; `web_port` from the command line.
    explicit MainWindow(int web_port, QWidget* parent = nullptr);

    // Written only by the GUI thread. The address the XML-RPC and web servers listen on,
    // set at a start; empty before the first.
    QString server_ip;
    int web_server_port;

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

public:
    void _set_sizes();
    void _set_widgets_for_running_server(bool running);
    void _set_info_about_server();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _init_ui();
    // Loads and installs the language's translation (none for Russian) and records the
    // language in the application's "language" property.
    void _install_translation(Language language);
    void _remember_size();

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
