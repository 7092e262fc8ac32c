// The dialog that shows the services' ports and lets the user change the web server's.
#pragma once

#include <QDialog>

class QSpinBox;

namespace gui {

class ServerSettingsWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr int MIN_WEB_PORT = 8080;
    static constexpr int MAX_WEB_PORT = 12000;

    // The XML-RPC and responder ports are shown for information only; a web port outside
    // the allowed range is shown as the nearest bound.
    ServerSettingsWindow(QWidget* parent, int server_port, int revealer_port, int web_port);

    int get_web_server_port() const;

private:
    QSpinBox* spin_box_web_port;
};

}  // namespace gui
