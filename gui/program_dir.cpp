/*
 * Finds the program's own directory and, from it, the resource directory, the single resource
 * files and the web site directory.
 */
#include "gui/program_dir.hpp"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFileInfo>

namespace gui {

QString get_dir_name() {
    std::error_code ec;
    // Linux only: the link names the executable itself. Where it cannot be read, the current
    // working directory stands in.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return QDir::currentPath();
    return QString::fromStdString(exe.parent_path().string());
}

QString resources_dir() {
    const QDir program_dir(get_dir_name());
    const QString build_tree = program_dir.absoluteFilePath("resources");
    // A "resources" directory beside the program wins; otherwise the installed path, cleaned of
    // its "..".
    if (QFileInfo(build_tree).isDir()) return build_tree;
    return QDir::cleanPath(program_dir.absoluteFilePath("../share/asaserver-gui"));
}

QString resource_file(const QString& name) {
    return QDir(resources_dir()).absoluteFilePath(name);
}

QString web_directory() {
    return resource_file("web_interface_for_gui");
}

}  // namespace gui
