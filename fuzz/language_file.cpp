// The language file reader on arbitrary files: config.ini beside the program holds the
// input, and the reader must answer one of the languages without a crash or sanitizer report.
// The reader opens the file itself, so each input is written there first. (inih, the system
// library that does the syntax, is not instrumented: the coverage figures are those of the
// reader's own rules.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QDir>
#include <QString>

#include "gui/language_file.hpp"
#include "gui/program_dir.hpp"
#include "mdserver/common/logger.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        mdserver::server_logger().set_level(spdlog::level::off);
        return QDir(gui::get_dir_name())
            .absoluteFilePath(gui::FILENAME_FOR_AUTO_SETTINGS)
            .toStdString();
    }();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto language = gui::read_language_auto();
    if (language != gui::Language::EN && language != gui::Language::RU) std::abort();
    return 0;
}
