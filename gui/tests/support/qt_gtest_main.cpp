// main() of the GUI tests: one QApplication on the offscreen platform unless the caller
// chose another (a display, for a look at the windows).
#include <gtest/gtest.h>

#include <QApplication>

// Qt's offscreen platform never frees its screen; under LeakSanitizer that is not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n";
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
