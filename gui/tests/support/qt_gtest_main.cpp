// main() of the GUI tests: one QApplication on the offscreen platform unless the caller
// chose another (a display, for a look at the windows).
#include <gtest/gtest.h>

#include <QApplication>

// Qt's offscreen platform never frees its screen; under LeakSanitizer that is not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n";
}

// Qt 5 is not built with ThreadSanitizer: the locks that order a queued signal's event between
// the posting thread and the receiving one live inside libQt5Core, out of the sanitizer's
// sight, so every queued signal would show up as a race on its event.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt5Core.so.5\n";
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
