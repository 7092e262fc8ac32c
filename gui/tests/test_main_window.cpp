// The main window as the user meets it: texts in both languages and across a switch,
// sizes in its three layouts, the coloured log view, the serial-port list, the about box,
// the web page, the settings dialog and the log file.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>

#include "gui/combo_box_for_coms.hpp"
#include "gui/log_file.hpp"
#include "gui/log_stream.hpp"
#include "gui/main_window.hpp"
#include "gui/tests/support/gui_test_support.hpp"
#include "mdserver/common/logger.hpp"

namespace {

using gui::Language;
using gui::MainWindow;

// Looks a named descendant up by type. When it is missing, a non-fatal failure naming it is
// recorded and the null pointer is returned; callers dereference the result directly.
template <typename T>
T* child(QObject& parent, const char* name) {
    auto* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The text of every widget that translate_ui sets, by object name.
std::map<std::string, QString> texts_of(MainWindow& window) {
    std::map<std::string, QString> texts;
    for (const char* menu : {"menu_settings", "menu_info"})
        texts[menu] = child<QMenu>(window, menu)->title();
    for (const char* action : {"action_show_logs", "action_save_logs", "action_select_language",
                               "action_set_server_settings", "action_show_info"})
        texts[action] = child<QAction>(window, action)->text();
    for (const char* label :
         {"label_com_ports", "label_network_interface", "label_ip_address", "label_port"})
        texts[label] = child<QLabel>(window, label)->text();
    for (const char* button : {"button_start_stop", "button_open_site"})
        texts[button] = child<QPushButton>(window, button)->text();
    texts["group_box_info"] = child<QGroupBox>(window, "group_box_info")->title();
    auto* interfaces = child<QComboBox>(window, "combo_box_network_interface");
    for (int i = 0; i < interfaces->count(); ++i)
        texts["interface " + std::to_string(i)] = interfaces->itemText(i);
    return texts;
}

// The texts with no translator installed. The "localhost" item is not translated in either
// language.
const std::map<std::string, QString> RUSSIAN = {
    {"menu_settings", "Настройки"},
    {"action_show_logs", "Показать логи"},
    {"action_save_logs", "Сохранять логи"},
    {"action_select_language", "Выбрать язык"},
    {"action_set_server_settings", "Настройки сервера"},
    {"menu_info", "Справка"},
    {"action_show_info", "О программе"},
    {"label_com_ports", "COM-порт"},
    {"label_network_interface", "Сетевой интерфейс"},
    {"interface 0", "localhost"},
    {"interface 1", "реальный адаптер"},
    {"button_start_stop", "Старт"},
    {"group_box_info", "Сервер"},
    {"label_ip_address", "IP адрес"},
    {"label_port", "Порт"},
    {"button_open_site", "Открыть веб-страницу"},
};

// The texts under the English translation. They are the same strings the .qm is checked for in the
// dialog tests.
const std::map<std::string, QString> ENGLISH = {
    {"menu_settings", "Settings"},
    {"action_show_logs", "Show logs"},
    {"action_save_logs", "Save logs"},
    {"action_select_language", "Select language"},
    {"action_set_server_settings", "Server settings"},
    {"menu_info", "Help"},
    {"action_show_info", "About"},
    {"label_com_ports", "COM port"},
    {"label_network_interface", "Network interface"},
    {"interface 0", "localhost"},
    {"interface 1", "real adapter"},
    {"button_start_stop", "Start"},
    {"group_box_info", "Server"},
    {"label_ip_address", "IP address"},
    {"label_port", "Port"},
    {"button_open_site", "Open web page"},
};

// Takes the map by value and replaces one entry, so a variant such as the running layout's "Stop"
// button can be written from RUSSIAN or ENGLISH.
std::map<std::string, QString> with(std::map<std::string, QString> texts, const std::string& name,
                                    const QString& text) {
    texts[name] = text;
    return texts;
}

class MainWindowTest : public testing::Test {
protected:
    // The window reads config.ini on construction and writes it on a language change, so the file
    // is removed after every test.
    void TearDown() override { gui_test::remove_config(); }

    // Writes the file in the exact form that save_language_auto produces, so the window under test
    // starts in that language.
    static void configure(Language language) {
        gui_test::write_config(QByteArray("[DEFAULT]\nlanguage = ") +
                               gui::get_language(language)->toUtf8() + "\n\n");
    }

    // Drives the language dialog as the user does: menu action, choice, Ok.
    static void choose_language(MainWindow& window, Language language) {
        // Armed before trigger(), because trigger() runs the dialog's exec() and blocks until the
        // poll picks the language and clicks Ok.
        gui_test::on_next_modal([language](QWidget* dialog) {
            auto* box = dialog->findChild<QComboBox*>("combo_box_languages");
            box->setCurrentIndex(box->findData(QVariant::fromValue(language)));
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        child<QAction>(window, "action_select_language")->trigger();
    }

    // The window sets this property from the config at start and from the dialog on a switch.
    static Language app_language() { return qApp->property("language").value<Language>(); }
};

// The first start without a config gives English and the stopped layout. That layout is 650 by 70,
// with the minimum equal to the maximum so the user cannot resize it. Server info and the log view
// are hidden, and the site button is disabled.
TEST_F(MainWindowTest, FirstStartWithoutConfigIsEnglishInTheStoppedLayout) {
    gui_test::remove_config();
    MainWindow window(8080);
    window.show();

    EXPECT_EQ(app_language(), Language::EN);
    EXPECT_EQ(texts_of(window), ENGLISH);
    EXPECT_EQ(window.windowTitle(), "Lumeria K42 4.3.2");
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.size(), QSize(650, 70));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    EXPECT_TRUE(child<QGroupBox>(window, "group_box_info")->isHidden());
    EXPECT_TRUE(child<QTextEdit>(window, "text_edit_info")->isHidden());
    EXPECT_TRUE(child<QTextEdit>(window, "text_edit_info")->isReadOnly());
    EXPECT_EQ(child<QComboBox>(window, "combo_box_network_interface")->currentText(), "localhost");
    EXPECT_GE(child<QComboBox>(window, "combo_box_network_interface")->minimumWidth(), 120);
    EXPECT_TRUE(child<QPushButton>(window, "button_start_stop")->isCheckable());
    EXPECT_FALSE(child<QPushButton>(window, "button_open_site")->isEnabled());
    // The serial-port box fills only when its list opens, as a later test shows, so it is empty at
    // start.
    EXPECT_EQ(child<QComboBox>(window, "combo_box_com_ports")->count(), 0);
    for (const char* name : {"action_show_logs", "action_save_logs"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(child<QAction>(window, name)->isCheckable());
        EXPECT_FALSE(child<QAction>(window, name)->isChecked());
    }
    for (const char* name : {"action_show_logs", "action_save_logs", "action_select_language",
                             "action_set_server_settings", "action_show_info"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(child<QAction>(window, name)->icon().isNull());
    }
    for (const char* name : {"line_edit_ip_address", "line_edit_port"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(child<QLineEdit>(window, name)->isReadOnly());
        EXPECT_EQ(child<QLineEdit>(window, name)->maximumWidth(), 120);
    }
}

TEST_F(MainWindowTest, ConfigNamingRussianGivesTheRussianSourceTexts) {
    configure(Language::RU);
    MainWindow window(8080);
    EXPECT_EQ(app_language(), Language::RU);
    EXPECT_EQ(texts_of(window), RUSSIAN);
}

// An interface is chosen and the running layout is set first, so the switch must keep the choice
// and must translate the button as "Stop", not "Start".
TEST_F(MainWindowTest, LanguageSwitchRetranslatesKeepsTheChoicesAndIsSaved) {
    configure(Language::RU);
    MainWindow window(8080);
    window.show();
    child<QComboBox>(window, "combo_box_network_interface")->setCurrentIndex(1);
    // The button on, in the running layout, without starting the services.
    child<QPushButton>(window, "button_start_stop")->setChecked(true);
    // Switches only the widgets into the running layout; no service is started.
    window._set_widgets_for_running_server(true);
    ASSERT_EQ(texts_of(window),
              with(with(RUSSIAN, "button_start_stop", "Стоп"), "interface 1", "реальный адаптер"));

    choose_language(window, Language::EN);
    EXPECT_EQ(app_language(), Language::EN);
    EXPECT_EQ(gui_test::read_config(), QByteArray("[DEFAULT]\nlanguage = English\n\n"));
    // Polled rather than compared at once, so retranslation may finish after trigger() returns.
    ASSERT_TRUE(gui_test::wait_until(
        [&] { return texts_of(window) == with(ENGLISH, "button_start_stop", "Stop"); }));
    EXPECT_EQ(child<QComboBox>(window, "combo_box_network_interface")->currentIndex(), 1);

    // The button is unchecked and the layout is set back to stopped, so the Russian texts expect
    // "Старт" again.
    child<QPushButton>(window, "button_start_stop")->setChecked(false);  // off again
    window._set_widgets_for_running_server(false);
    choose_language(window, Language::RU);
    EXPECT_EQ(app_language(), Language::RU);
    EXPECT_EQ(gui_test::read_config(), QByteArray("[DEFAULT]\nlanguage = Русский\n\n"));
    ASSERT_TRUE(gui_test::wait_until([&] { return texts_of(window) == RUSSIAN; }));
    EXPECT_EQ(child<QComboBox>(window, "combo_box_network_interface")->currentIndex(), 1);
}

// The config is rewritten after construction with an extra key. Choosing the language already in
// use, and cancelling a different choice, must both leave that file byte for byte, so neither path
// saves.
TEST_F(MainWindowTest, ChoosingTheCurrentLanguageOrCancellingChangesNothing) {
    configure(Language::EN);
    MainWindow window(8080);
    gui_test::write_config("[DEFAULT]\nlanguage = English\nkept = yes\n");

    choose_language(window, Language::EN);
    gui_test::on_next_modal([](QWidget* dialog) {
        auto* box = dialog->findChild<QComboBox*>("combo_box_languages");
        box->setCurrentIndex(box->findData(QVariant::fromValue(Language::RU)));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    child<QAction>(window, "action_select_language")->trigger();

    EXPECT_EQ(app_language(), Language::EN);
    EXPECT_EQ(gui_test::read_config(), QByteArray("[DEFAULT]\nlanguage = English\nkept = yes\n"));
    // Lets any queued retranslation run before the texts are compared, so an unwanted switch would
    // show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts_of(window), ENGLISH);
}

// The stopped layout is 70 high and the running one 140, both fixed. Showing the log view frees
// the size, with a minimum of 0 and a maximum of QWIDGETSIZE_MAX, and opens first at 650 by 300.
// Afterwards it returns to the last free size the user gave.
TEST_F(MainWindowTest, SizesFollowTheLayoutAndTheLogViewKeepsItsOwnSize) {
    MainWindow window(8080);
    window.show();
    auto* show_logs = child<QAction>(window, "action_show_logs");
    // True only for width 650 at the given height with the size locked.
    const auto fixed = [&](int height) {
        return window.size() == QSize(650, height) && window.minimumSize() == window.maximumSize();
    };

    EXPECT_TRUE(fixed(70));
    window._set_widgets_for_running_server(true);
    EXPECT_TRUE(fixed(140));

    show_logs->setChecked(true);
    EXPECT_EQ(window.size(), QSize(650, 300));
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.resize(800, 500);
    // The size is polled, since a resize may take effect only after events are processed.
    ASSERT_TRUE(gui_test::wait_until([&] { return window.size() == QSize(800, 500); }));

    show_logs->setChecked(false);
    EXPECT_TRUE(fixed(140));
    show_logs->setChecked(true);
    EXPECT_EQ(window.size(), QSize(800, 500));

    // A switch of layout with the log view shown keeps the free size, and remembers it.
    window.resize(720, 450);
    ASSERT_TRUE(gui_test::wait_until([&] { return window.size() == QSize(720, 450); }));
    // Back in the stopped layout with the log view still shown, the free 720 by 450 stays. Hiding
    // the log view then locks 70, and showing it again restores 720 by 450.
    window._set_widgets_for_running_server(false);
    EXPECT_EQ(window.size(), QSize(720, 450));
    show_logs->setChecked(false);
    EXPECT_TRUE(fixed(70));
    show_logs->setChecked(true);
    EXPECT_EQ(window.size(), QSize(720, 450));
}

// server_ip is set by hand in place of a started server. _set_info_about_server then fills the
// address and the server port 8888. Leaving the running layout enables the choices again, hides
// the group and empties both fields.
TEST_F(MainWindowTest, RunningLayoutLocksTheChoicesAndShowsTheServer) {
    MainWindow window(8080);
    window.server_ip = "127.0.0.1";
    window._set_widgets_for_running_server(true);
    window._set_info_about_server();

    EXPECT_FALSE(child<QComboBox>(window, "combo_box_com_ports")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(window, "combo_box_network_interface")->isEnabled());
    EXPECT_FALSE(child<QAction>(window, "action_set_server_settings")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "button_open_site")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(window, "group_box_info")->isHidden());
    EXPECT_EQ(child<QLineEdit>(window, "line_edit_ip_address")->text(), "127.0.0.1");
    EXPECT_EQ(child<QLineEdit>(window, "line_edit_port")->text(), "8888");

    window._set_widgets_for_running_server(false);
    EXPECT_TRUE(child<QComboBox>(window, "combo_box_com_ports")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(window, "combo_box_network_interface")->isEnabled());
    EXPECT_TRUE(child<QAction>(window, "action_set_server_settings")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>(window, "group_box_info")->isHidden());
    EXPECT_EQ(child<QLineEdit>(window, "line_edit_ip_address")->text(), "");
    EXPECT_EQ(child<QLineEdit>(window, "line_edit_port")->text(), "");
}

// The colour depends on words anywhere in the line, not on the level field. A line containing
// WARNING is blue even when its level is ERROR. Otherwise a line containing ERROR is red, even at
// INFO level, and every other line is black. Markup is shown as literal text.
TEST_F(MainWindowTest, LogLinesAreColouredByLevelWordsWarningFirst) {
    MainWindow window(8080);
    auto* view = child<QTextEdit>(window, "text_edit_info");
    struct Case {
        const char* line;
        QColor colour;
    };
    const Case cases[] = {
        {"2024-01-01 10:00:00,000 - INFO - server.run_server: Server was started", Qt::black},
        {"2024-01-01 10:00:00,000 - WARNING - measurer.task: link lost", Qt::blue},
        {"2024-01-01 10:00:00,000 - ERROR - server.run_server: port busy", Qt::red},
        {"2024-01-01 10:00:00,000 - INFO - server.call: answer ERROR code", Qt::red},
        {"2024-01-01 10:00:00,000 - ERROR - server.call: WARNING inside", Qt::blue},
        {"2024-01-01 10:00:00,000 - INFO - server.call: <b>not markup</b>", Qt::black},
    };
    // Each show_log call must add exactly one block, so the blocks line up with the cases by
    // index.
    for (const auto& c : cases) window.show_log(c.line);

    const QTextDocument* document = view->document();
    ASSERT_EQ(document->blockCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < document->blockCount(); ++i) {
        SCOPED_TRACE(cases[i].line);
        const QTextBlock block = document->findBlockByNumber(i);
        EXPECT_EQ(block.text(), cases[i].line);
        // Only the first fragment's colour is checked, so one colour must cover the start of each
        // line.
        EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), cases[i].colour);
    }
}

// LogStream emits log_received for each logged line. The queued connection carries lines from any
// thread to the GUI thread in the order they were posted. The DEBUG line is below the logger's
// level and must never arrive.
TEST_F(MainWindowTest, LogLinesFromAnyThreadReachTheViewInOrder) {
    MainWindow window(8080);
    gui::LogStream stream;
    QObject::connect(&stream, &gui::LogStream::log_received, &window, &MainWindow::show_log,
                     Qt::QueuedConnection);
    auto* view = child<QTextEdit>(window, "text_edit_info");

    LOG_INFO("first line from the GUI thread");
    std::thread([] {
        LOG_WARNING("second line from a service thread");
        LOG_DEBUG("below the level: not shown");
    }).join();
    LOG_ERROR("third line");
    // Waits for three blocks, then processes events once more, so an unwanted fourth line would
    // arrive before the count is checked.
    ASSERT_TRUE(gui_test::wait_until([&] { return view->document()->blockCount() >= 3; }));
    QCoreApplication::processEvents();

    const QStringList lines = view->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // Each line names the source file's stem and the function that logged it: TestBody for the
    // test itself and operator() for the lambda.
    EXPECT_TRUE(
        lines[0].endsWith(" - INFO - test_main_window.TestBody: first line from the GUI thread"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(
        " - WARNING - test_main_window.operator(): second line from a service thread"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("third line"));
}

// The log file sink and log.txt beside the program must exist once the window is built. Only lines
// logged while the action is checked land in the file, including lines from another thread. A
// timestamp tells this run's lines apart from earlier ones.
TEST_F(MainWindowTest, SavingLogsAppendsToTheLogFileOnlyWhileSwitchedOn) {
    MainWindow window(8080);
    const QString path = QDir(gui::get_dir_name()).absoluteFilePath("log.txt");
    ASSERT_NE(gui::log_file_sink(), nullptr);
    ASSERT_TRUE(QFile::exists(path));
    const auto contents = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    };
    const QString unique = QString::number(QDateTime::currentMSecsSinceEpoch());

    LOG_INFO("before saving {}", unique.toStdString());
    child<QAction>(window, "action_save_logs")->setChecked(true);
    std::thread([&] { LOG_INFO("while saving {}", unique.toStdString()); }).join();
    child<QAction>(window, "action_save_logs")->setChecked(false);
    LOG_INFO("after saving {}", unique.toStdString());

    const QString saved = contents();
    EXPECT_FALSE(saved.contains("before saving " + unique));
    EXPECT_TRUE(
        saved.contains(" - INFO - test_main_window.operator(): while saving " + unique + "\n"));
    EXPECT_FALSE(saved.contains("after saving " + unique));
}

// The box is given a function that lists the system's ports and calls it on every showPopup. The
// list is sorted and "virtual" is appended. When the function returns nothing, only "virtual"
// remains.
TEST_F(MainWindowTest, SerialPortListIsRefilledFromTheSystemOnEveryOpening) {
    QStringList system_ports = {"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS0"};
    gui::ComboBoxForCOMs box(nullptr, [&] { return system_ports; });
    box.show();
    const auto items = [&] {
        QStringList list;
        for (int i = 0; i < box.count(); ++i) list << box.itemText(i);
        return list;
    };
    EXPECT_EQ(box.count(), 0);

    box.showPopup();
    box.hidePopup();
    EXPECT_EQ(items(), QStringList({"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB1", "virtual"}));

    system_ports.clear();
    box.showPopup();
    box.hidePopup();
    EXPECT_EQ(items(), QStringList({"virtual"}));
    box.setCurrentIndex(0);
    EXPECT_EQ(box.currentText(), "virtual");
}

// Only names starting /dev/ttyACM, /dev/ttyS or /dev/ttyUSB and followed by digits can be typed.
// Each refused keystroke is dropped, so "/dev/ttyX1" keeps "/dev/tty" and "/dev/ttyS3x" stops at
// "/dev/ttyS3". "virtual" and "COM3" leave nothing, so "virtual" can be picked from the list but
// not typed.
TEST_F(MainWindowTest, SerialPortBoxAcceptsOnlySerialDeviceNamesTyped) {
    gui::ComboBoxForCOMs box;
    box.show();
    EXPECT_TRUE(box.isEditable());
    EXPECT_GE(box.minimumWidth(), gui::ComboBoxForCOMs::MIN_WIDTH);
    EXPECT_EQ(box.toolTip(), "Input format: /dev/ttyACMx, /dev/ttySx, /dev/ttyUSBx");
    EXPECT_EQ(box.styleSheet(), "color: black");
    struct Case {
        const char* typed;
        const char* kept;
    };
    for (const auto& c :
         {Case{"/dev/ttyUSB0", "/dev/ttyUSB0"}, Case{"/dev/ttyACM12", "/dev/ttyACM12"},
          Case{"/dev/ttyS3", "/dev/ttyS3"}, Case{"virtual", ""}, Case{"COM3", ""},
          Case{"/dev/ttyX1", "/dev/tty"}, Case{"/dev/ttyS3x", "/dev/ttyS3"}}) {
        SCOPED_TRACE(c.typed);
        box.lineEdit()->clear();
        QTest::keyClicks(box.lineEdit(), c.typed);
        EXPECT_EQ(box.lineEdit()->text(), c.kept);
    }
}

// The window's own box lists gui::system_serial_ports, so the expected list is built the same way:
// sorted, with "virtual" last.
TEST_F(MainWindowTest, WindowSerialPortListEndsWithVirtual) {
    MainWindow window(8080);
    window.show();
    auto* box = child<gui::ComboBoxForCOMs>(window, "combo_box_com_ports");
    box->showPopup();
    box->hidePopup();
    QStringList expected = gui::system_serial_ports();
    expected.sort();
    expected << "virtual";
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(items, expected);
}

// The dialog shows the port clamped, so a given 80 shows as 8080. Ok stores the shown value.
// Cancel keeps the port the window was given, even an 80 outside the dialog's range.
TEST_F(MainWindowTest, SettingsDialogChangesTheWebPortOnlyWhenAccepted) {
    struct Case {
        int given;
        QDialogButtonBox::StandardButton answer;
        int shown;
        int result;
    };
    for (const auto& c :
         {Case{80, QDialogButtonBox::Ok, 8080, 8080}, Case{80, QDialogButtonBox::Cancel, 8080, 80},
          Case{9000, QDialogButtonBox::Ok, 9000, 9000}}) {
        SCOPED_TRACE(c.given);
        MainWindow window(c.given);
        int shown = 0;
        gui_test::on_next_modal([&](QWidget* dialog) {
            shown = dialog->findChild<QSpinBox*>("spin_box_web_port")->value();
            dialog->findChild<QDialogButtonBox*>()->button(c.answer)->click();
        });
        child<QAction>(window, "action_set_server_settings")->trigger();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(window.web_server_port, c.result);
    }
}

// For each language the about box must be an information box 800 wide, with browser-style text
// interaction and Ok as its default button. Its text links an https page whose path carries the
// language. Its copy button has an icon and no text. Clicking it puts the text on the clipboard
// without tags, and it must also close the box, since nothing else ends exec().
TEST_F(MainWindowTest, AboutBoxLinksTheProductPageOfTheLanguageAndCopiesItsText) {
    struct Case {
        Language language;
        const char* title;
        const char* page;
        const char* copied_start;
        const char* copied_end;
    };
    const Case cases[] = {
        {Language::RU, "О программе", "/ru/product/Lumeria_K42", "Программное обеспечение",
         "перейдите на наш сайт."},
        {Language::EN, "About", "/en/product/Lumeria_K42", "Software", " website."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        configure(c.language);
        MainWindow window(8080);
        // The clipboard is cleared first, so text left by the previous case cannot satisfy the
        // checks.
        QGuiApplication::clipboard()->clear();
        QString title, text;
        int width = 0;
        bool closed_by_copy = false;
        gui_test::on_next_modal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            width = box->width();
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            EXPECT_EQ(box->textInteractionFlags(), Qt::TextBrowserInteraction);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
            auto* copy = box->findChild<QPushButton*>("button_copy_info");
            ASSERT_NE(copy, nullptr);
            EXPECT_TRUE(copy->text().isEmpty());
            EXPECT_FALSE(copy->icon().isNull());
            copy->click();
            closed_by_copy = true;
        });
        child<QAction>(window, "action_show_info")->trigger();

        EXPECT_TRUE(closed_by_copy);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(width, 800);
        EXPECT_TRUE(text.contains(QString("href=\"https://")) && text.contains(c.page))
            << text.toStdString();
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied.startsWith(c.copied_start)) << copied.toStdString();
        EXPECT_TRUE(copied.endsWith(c.copied_end)) << copied.toStdString();
        EXPECT_FALSE(copied.contains('<'));
    }
}

// Stands in for the system's browser.
class BrowserCatcher : public QObject {
    Q_OBJECT

public:
    // The URLs in the order the window asked to open them.
    QList<QUrl> opened;

public slots:
    // setUrlHandler finds this slot by the name "open", so it must stay a slot with that name and
    // a QUrl argument.
    void open(const QUrl& url) { opened << url; }
};

// http URLs go to the catcher instead of a browser. The page is index_en.html for English and
// index.html for Russian, at server_ip and the port the window was constructed with. The handler
// is removed at the end, so later tests do not reach the destroyed catcher.
TEST_F(MainWindowTest, WebPageOpensInTheBrowserInTheInterfaceLanguage) {
    BrowserCatcher browser;
    QDesktopServices::setUrlHandler("http", &browser, "open");
    struct Case {
        Language language;
        int port;
        const char* url;
    };
    for (const auto& c : {Case{Language::EN, 8080, "http://127.0.0.1:8080/index_en.html"},
                          Case{Language::RU, 9000, "http://127.0.0.1:9000/index.html"}}) {
        SCOPED_TRACE(c.url);
        configure(c.language);
        MainWindow window(c.port);
        window.server_ip = "127.0.0.1";
        browser.opened.clear();
        window.open_server_site();
        EXPECT_EQ(browser.opened, QList<QUrl>({QUrl(c.url)}));
    }
    QDesktopServices::unsetUrlHandler("http");
}

}  // namespace

#include "test_main_window.moc"
