// The ports of the three services that the launcher runs.
#pragma once

#include "mdserver/rpc/version.hpp"

namespace gui {

using mdserver::SERVER_PORT;                       // XML-RPC, TCP
inline constexpr int REVEALER_SERVER_PORT = 8008;  // discovery responder, UDP
inline constexpr const char* REVEALER_SERVER_IP_ADDRESS = "0.0.0.0";
inline constexpr int WEB_SERVER_PORT = 8080;  // web page server, TCP; the default of -p

}  // namespace gui
