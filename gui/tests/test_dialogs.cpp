// The language table, the English translation file, and the two dialogs of the settings menu.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>

#include "gui/language.hpp"
#include "gui/language_selection_window.hpp"
#include "gui/server_settings_window.hpp"
#include "gui/tests/support/gui_test_support.hpp"

namespace {

using gui::Language;

// The table lists RU first and EN second. Russian has an empty QString as its file rather than
// nullopt, because its texts are the untranslated source and need no translator. English must
// point by an absolute path to a translate_en.qm that exists.
TEST(LanguageTable, NamesAndFilesInTableOrder) {
    const auto languages = gui::get_languages();
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0], std::make_pair(Language::RU, QString("Русский")));
    EXPECT_EQ(languages[1], std::make_pair(Language::EN, QString("English")));

    EXPECT_EQ(gui::get_language(Language::EN), QString("English"));
    EXPECT_EQ(gui::get_translator_file(Language::RU), QString());
    const QFileInfo english(gui::get_translator_file(Language::EN).value());
    EXPECT_TRUE(english.isAbsolute());
    EXPECT_EQ(english.fileName(), "translate_en.qm");
    EXPECT_TRUE(english.exists()) << english.filePath().toStdString();

    // 7 is not a value of the enum. Both lookups answer nullopt for it instead of failing.
    const auto outside = static_cast<Language>(7);
    EXPECT_EQ(gui::get_language(outside), std::nullopt);
    EXPECT_EQ(gui::get_translator_file(outside), std::nullopt);
}

// Lookup by display name does no case folding and no trimming. A lower-case name, a trailing blank
// or an empty string each give nullopt.
TEST(LanguageTable, DisplayNamesAreMatchedExactly) {
    EXPECT_EQ(gui::get_language_value("English"), Language::EN);
    EXPECT_EQ(gui::get_language_value("Русский"), Language::RU);
    for (const char* name : {"english", "", "English ", "русский"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(gui::get_language_value(name), std::nullopt);
    }
}

// Every source text of the interface, by context. Texts with "{}" get the port and the
// address after translation, so a translation must keep exactly two, in place.
TEST(EnglishTranslation, TranslatesEverySourceTextAndKeepsThePlaceholders) {
    struct Entry {
        const char* context;
        const char* source;
    };
    // The contexts are those the windows translate under, so each pair must match a message in the
    // .qm exactly, byte for byte.
    const Entry entries[] = {
        {"MainWindowPY", "Настройки"},
        {"MainWindowPY", "Показать логи"},
        {"MainWindowPY", "Сохранять логи"},
        {"MainWindowPY", "Выбрать язык"},
        {"MainWindowPY", "Настройки сервера"},
        {"MainWindowPY", "Справка"},
        {"MainWindowPY", "О программе"},
        {"MainWindowPY", "COM-порт"},
        {"MainWindowPY", "Сетевой интерфейс"},
        {"MainWindowPY", "реальный адаптер"},
        {"MainWindowPY", "Старт"},
        {"MainWindowPY", "Стоп"},
        {"MainWindowPY", "Сервер"},
        {"MainWindowPY", "IP адрес"},
        {"MainWindowPY", "Порт"},
        {"MainWindowPY", "Открыть веб-страницу"},
        {"MainWindowPY", "Информация"},
        {"MainWindowPY",
         "Не получилось запустить сервер. Проверьте, что порт {} для сетевого адреса {} не "
         "используется."},
        {"MainWindowPY",
         "Не получилось запустить revealer-сервер. Проверьте, что порт {} для сетевого адреса {} "
         "не используется."},
        {"MainWindowPY",
         "Не получилось запустить веб-сервер. Проверьте, что порт {} для сетевого адреса {} не "
         "используется, либо "
         "укажите другой порт с помощью флага -p или в меню Настройки -> Настройки сервера."},
        {"MainWindowPY",
         "Не удалось запустить сервер. Проверьте, что порт {} для сетевого адреса {} не "
         "используется."},
        {"MainWindowPY",
         "Не удалось запустить revealer-сервер. Проверьте, что порт {} для сетевого адреса {} не "
         "используется."},
        {"MainWindowPY",
         "Не удалось запустить веб-сервер. Проверьте, что порт {} для сетевого адреса {} не "
         "используется, либо "
         "укажите другой порт с помощью флага -p."},
        {"MainWindowPY",
         "Программное обеспечение для работы с прибором Lumeria K42, предназначенным для поиска "
         "неисправных "
         "электронных компонентов. Для более подробной информации об Lumeria K42 перейдите на "
         "наш "},
        {"MainWindowPY", "сайт"},
        {"LanguagePY", "Выбор языка"},
        {"LanguagePY", "Выберите язык:"},
        {"ServerSettingsPY", "Настройки сервера"},
        {"ServerSettingsPY", "Порт сервера"},
        {"ServerSettingsPY", "Порт revealer-сервера"},
        {"ServerSettingsPY", "Порт web-сервера"},
    };
    QTranslator translator;
    // value() throws if the table has no file for English. load fails unless the .qm sits at the
    // path the table gives.
    ASSERT_TRUE(translator.load(gui::get_translator_file(Language::EN).value()));
    // Any Cyrillic letter left in a translation means that a text came through untranslated.
    const QRegularExpression cyrillic("\\p{Cyrillic}");
    for (const auto& e : entries) {
        SCOPED_TRACE(std::string(e.context) + ": " + e.source);
        const QString english = translator.translate(e.context, e.source);
        ASSERT_FALSE(english.isEmpty());
        EXPECT_FALSE(english.contains(cyrillic)) << english.toStdString();
        const QString source = QString::fromUtf8(e.source);
        // The placeholders are filled by position after translation. A source with two "{}" must
        // therefore give an English text with two, and one with none must give none.
        EXPECT_EQ(english.count("{}"), source.count("{}"));
        // For one placeholder the first and last index coincide, so the check requires two
        // distinct positions, in order.
        if (source.contains("{}")) {
            // Port first, then address: the two stay in their order with one word between at least.
            EXPECT_LT(english.indexOf("{}"), english.lastIndexOf("{}"));
        }
        // A trailing blank must survive translation. The about text ends in a blank because the
        // link word is appended after it, as the copied text in the main window test shows.
        EXPECT_EQ(english.endsWith(' '), source.endsWith(' '));
    }
}

// The dialogs read the application's "language" property. Clearing it after each test keeps one
// test's choice from leaking into the next.
class Dialogs : public testing::Test {
protected:
    void TearDown() override { qApp->setProperty("language", QVariant()); }
};

// For each language, the dialog must preselect the one held in the property. It must then answer
// the other language once the user picks it and presses Ok.
TEST_F(Dialogs, LanguageDialogPreselectsTheCurrentLanguageAndAnswersTheChosenOne) {
    for (const auto& [current, name] : gui::get_languages()) {
        SCOPED_TRACE(name.toStdString());
        qApp->setProperty("language", QVariant::fromValue(current));
        gui::LanguageSelectionWindow dialog;
        auto* box = dialog.findChild<QComboBox*>("combo_box_languages");
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0), "Русский");
        EXPECT_EQ(box->itemText(1), "English");
        EXPECT_EQ(box->currentText(), name);
        EXPECT_EQ(dialog.get_language(), current);
        EXPECT_EQ(dialog.windowTitle(), "Выбор языка");
        // The title bar must carry no context help button.
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);

        const Language other = current == Language::RU ? Language::EN : Language::RU;
        // The action is armed before exec(), because exec() blocks in its own event loop. The
        // polling timer fires inside that loop, switches the choice and clicks Ok, so exec()
        // returns Accepted.
        gui_test::on_next_modal([&](QWidget*) {
            box->setCurrentIndex(box->findData(QVariant::fromValue(other)));
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.get_language(), other);
    }
}

// The web port is shown clamped to 8080..12000. A given 80 shows as 8080, 20000 shows as 12000,
// and values inside the range pass unchanged. The two other ports are only displayed, read-only.
TEST_F(Dialogs, SettingsDialogShowsThePortsAndLimitsTheWebPort) {
    struct Case {
        int given;
        int shown;
    };
    for (const auto& c : {Case{80, 8080}, Case{8080, 8080}, Case{9000, 9000}, Case{12000, 12000},
                          Case{20000, 12000}}) {
        SCOPED_TRACE(c.given);
        gui::ServerSettingsWindow dialog(nullptr, 8888, 8008, c.given);
        EXPECT_EQ(dialog.windowTitle(), "Настройки сервера");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("line_edit_port")->text(), "8888");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("line_edit_revealer_port")->text(), "8008");
        EXPECT_TRUE(dialog.findChild<QLineEdit*>("line_edit_port")->isReadOnly());
        EXPECT_TRUE(dialog.findChild<QLineEdit*>("line_edit_revealer_port")->isReadOnly());
        EXPECT_EQ(dialog.get_web_server_port(), c.shown);
    }
}

// Typed values outside the range are refused, and interpretText leaves the earlier 9000 in place.
// 11000 is accepted. The arrow keys stop at both limits.
TEST_F(Dialogs, SettingsDialogRefusesTypedPortsOutsideItsRange) {
    gui::ServerSettingsWindow dialog(nullptr, 8888, 8008, 9000);
    auto* spin = dialog.findChild<QSpinBox*>("spin_box_web_port");
    dialog.show();
    for (const auto& [typed, expected] :
         {std::pair{"13000", 9000}, std::pair{"7000", 9000}, std::pair{"11000", 11000}}) {
        SCOPED_TRACE(typed);
        spin->setValue(9000);
        // The text is selected so that the typed digits replace the value instead of being added
        // to it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        spin->interpretText();
        EXPECT_EQ(dialog.get_web_server_port(), expected);
    }
    spin->setValue(12000);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), 12000);
    spin->setValue(8080);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(spin->value(), 8080);
}

// The translator is installed only while the dialogs are constructed. They must still read in
// English after it is removed, so their texts are set once, in the constructors.
TEST_F(Dialogs, DialogTextsFollowTheInstalledTranslation) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(gui::get_translator_file(Language::EN).value()));
    qApp->installTranslator(&translator);
    gui::LanguageSelectionWindow language_dialog;
    gui::ServerSettingsWindow settings_dialog(nullptr, 8888, 8008, 8080);
    qApp->removeTranslator(&translator);

    EXPECT_EQ(language_dialog.windowTitle(), "Language selection");
    EXPECT_EQ(language_dialog.findChild<QLabel*>()->text(), "Select a language:");
    EXPECT_EQ(settings_dialog.windowTitle(), "Server settings");
    QStringList labels;
    // The labels are compared in the order findChildren returns them, so the list also fixes the
    // order of the three labels.
    for (auto* label : settings_dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_EQ(labels, QStringList({"Server port", "Revealer server port", "Web server port"}));
}

}  // namespace
