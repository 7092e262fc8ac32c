/*
 * Opens log.txt beside the program at most once and hands the same sink to every caller.
 */
#include "gui/log_file.hpp"

#include <QDir>

#include <spdlog/sinks/basic_file_sink.h>

#include "gui/program_dir.hpp"
#include "mdserver/common/logger.hpp"

namespace gui {

namespace {

spdlog::sink_ptr open_log_file() {
    const auto path = QDir(get_dir_name()).absoluteFilePath(LOG_FILE_NAME).toStdString();
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        sink->set_level(spdlog::level::info);
        return sink;
    } catch (const spdlog::spdlog_ex& e) {
        LOG_WARNING("The log cannot be saved to '{}': {}", path, e.what());
        return nullptr;
    }
}

}  // namespace

const spdlog::sink_ptr& log_file_sink() {
    // Initialised on the first call only; a failed open is kept as well, so later calls return
    // null without trying again.
    static const spdlog::sink_ptr sink = open_log_file();
    return sink;
}

}  // namespace gui
