// Where the launcher keeps its files: config.ini and log.txt beside the program, icons and
// translations in the resource directory.
#pragma once

#include <QString>

namespace gui {

// The absolute path of the directory that holds the running executable. Works before the
// Qt application exists.
QString get_dir_name();

// The directory of the icons and translations: "resources" beside the program in a build
// tree, "../share/asaserver-gui" beside it once installed.
QString resources_dir();

// A file of the resource directory, as an absolute path.
QString resource_file(const QString& name);

// The web directory: the site that the web page server serves, in the resource directory.
QString web_directory();

}  // namespace gui
