// Whether something already listens on a service's port, tested before the service starts.
#pragma once

#include <QMetaType>
#include <QString>

#include "gui/server_type.hpp"

namespace gui {

struct PortCheckResult {
    QString host;
    int port = 0;
    // A TCP connection was accepted: the port is busy and the service cannot start on it.
    bool open = false;
    ServerType server_type = ServerType::MEASURER_SERVER;
};

// Tries one TCP connection to host:port (IPv4), waiting as long as the system does. Never
// throws: an address that does not parse counts as a port on which nothing listens.
PortCheckResult check_open_port(const QString& host, int port, ServerType server_type);

}  // namespace gui

Q_DECLARE_METATYPE(gui::PortCheckResult)
