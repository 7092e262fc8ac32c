// The three services that the launcher runs, each on a thread of its own.
#pragma once

#include <QMetaType>

namespace gui {

enum class ServerType { MEASURER_SERVER, REVEALER_SERVER, WEB_SERVER };

}  // namespace gui

// Carried by queued signals from the service threads.
Q_DECLARE_METATYPE(gui::ServerType)
