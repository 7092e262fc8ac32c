// The log file "log.txt" beside the program, opened once at start for appending. It
// receives records only while attached to the "server" logger (the window's menu).
#pragma once

#include <spdlog/common.h>

namespace gui {

inline constexpr const char* LOG_FILE_NAME = "log.txt";

// The sink of the log file, opened on the first call; null (and logged) when the file
// cannot be opened.
const spdlog::sink_ptr& log_file_sink();

}  // namespace gui
