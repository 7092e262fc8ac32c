// asaserver-gui: the desktop launcher of the instrument server.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "apps/end_process.hpp"
#include "gui/command_line.hpp"
#include "gui/log_file.hpp"
#include "gui/log_stream.hpp"
#include "gui/main_window.hpp"
#include "gui/program_dir.hpp"
#include "mdserver/common/logger.hpp"
#include "mdserver/manager/process_objects.hpp"

namespace {

// The web directory becomes the working directory of the whole process, so that relative
// paths opened later (the instrument's command log) lie there too. The site itself is served
// by its absolute path.
void enter_web_directory() {
    const std::string web_directory = gui::web_directory().toStdString();
    std::error_code ec;
    std::filesystem::current_path(web_directory, ec);
    if (ec) LOG_ERROR("Cannot enter the web directory {}: {}", web_directory, ec.message());
}

}  // namespace

int main(int argc, char** argv) {
    mdserver::server_logger();
    mdserver::make_process_objects();
    gui::log_file_sink();
    enter_web_directory();

    gui::GuiOptions options;
    try {
        options = gui::parse_gui_args(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const gui::CommandLineError& e) {
        const std::string report =
            std::string(gui::GUI_USAGE) + "\nasaserver-gui: error: " + e.what() + "\n";
        std::fputs(report.c_str(), stderr);
        apps::end_process(2);
    }

    gui::LogStream log_stream;
    QApplication app(argc, argv);
    gui::MainWindow window(options.web_port);
    QObject::connect(&log_stream, &gui::LogStream::log_received, &window,
                     &gui::MainWindow::show_log, Qt::QueuedConnection);
    window.show();
    apps::end_process(app.exec());
}
