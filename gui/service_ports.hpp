// The ports of the three services that the launcher runs, as their own modules define them.
#pragma once

#include "mdserver/rpc/version.hpp"
#include "revealer_server/revealer_server.hpp"
#include "web_interface_for_gui/web_interface_for_gui.hpp"

namespace gui {

using mdserver::SERVER_PORT;                        // XML-RPC, TCP
using revealer_server::REVEALER_SERVER_IP_ADDRESS;  // discovery responder: all interfaces
using revealer_server::REVEALER_SERVER_PORT;        // discovery responder, UDP
using web_interface::WEB_SERVER_PORT;               // web page server, TCP; the default of -p

}  // namespace gui
