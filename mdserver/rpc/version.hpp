/*
 * Constants for the server's version text and its port number.
 */
#pragma once

namespace mdserver {

inline constexpr const char* VERSION = "4.3.2";
inline constexpr int SERVER_PORT = 8888;

}  // namespace mdserver
