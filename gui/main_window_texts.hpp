// The main window's texts pass through Qt's translation in their own context.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace gui {

inline QString tr_main(const char* source_text) {
    return QCoreApplication::translate("MainWindowPY", source_text);
}

}  // namespace gui
