// How the service threads tell the window that a service started, stopped or failed. The
// signals are emitted on the service's thread and reach the window queued.
#pragma once

#include <QObject>

#include "gui/server_type.hpp"
#include "mdserver/rpc/server.hpp"
#include "revealer_server/revealer_server.hpp"
#include "web_interface_for_gui/web_interface_for_gui.hpp"

namespace gui {

class ObjectForSendingMSG : public QObject,
                            public mdserver::ServerSignals,
                            public revealer_server::RevealerSignals,
                            public web_interface::WebServerSignals {
    Q_OBJECT

public:
    explicit ObjectForSendingMSG(QObject* parent = nullptr);

    void emit_server_started() override;
    void emit_server_stopped() override;
    // The XML-RPC server could not be created although its port looked free.
    void emit_server_failed();
    void emit_revealer_server_failed() override;
    void emit_revealer_server_started() override;
    void emit_revealer_server_stopped() override;
    void emit_web_server_failed() override;
    void emit_web_server_started() override;
    void emit_web_server_stopped() override;

signals:
    void server_failed(gui::ServerType server_type);
    void server_started(gui::ServerType server_type);
    void server_stopped(gui::ServerType server_type);
};

}  // namespace gui
