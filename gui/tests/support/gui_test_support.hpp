// Helpers for tests of the launcher's widgets on Qt's offscreen platform.
#pragma once

#include <chrono>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "gui/program_dir.hpp"

namespace gui_test {

// Runs the event loop until `done` holds; false when it still does not after `timeout`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Acts on the next modal window (a dialog or message box opened by exec()) once it is shown.
inline void on_next_modal(std::function<void(QWidget*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start(10);
}

// config.ini beside the test program, where the launcher looks for it.
inline QString config_path() {
    return QDir(gui::get_dir_name()).absoluteFilePath("config.ini");
}

inline void write_config(const QByteArray& contents) {
    QFile file(config_path());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(contents);
}

inline QByteArray read_config() {
    QFile file(config_path());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline void remove_config() {
    QFile::remove(config_path());
}

}  // namespace gui_test
