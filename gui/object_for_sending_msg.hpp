// How the service threads tell the window that a service started, stopped or failed. The
// signals are emitted on the service's thread and reach the window queued.
#pragma once

#include <QObject>

#include "gui/server_type.hpp"
#include "mdserver/rpc/server.hpp"

namespace gui {

class ObjectForSendingMSG : public QObject, public mdserver::ServerSignals {
    Q_OBJECT

public:
    explicit ObjectForSendingMSG(QObject* parent = nullptr);

    void emit_server_started() override;
    void emit_server_stopped() override;
    void emit_revealer_server_failed();
    void emit_revealer_server_started();
    void emit_revealer_server_stopped();
    void emit_web_server_failed();
    void emit_web_server_started();
    void emit_web_server_stopped();

signals:
    void server_failed(gui::ServerType server_type);
    void server_started(gui::ServerType server_type);
    void server_stopped(gui::ServerType server_type);
};

}  // namespace gui
