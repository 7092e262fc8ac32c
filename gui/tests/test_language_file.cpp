// The interface language kept in config.ini beside the program.
#include <gtest/gtest.h>

#include "gui/language_file.hpp"
#include "gui/tests/support/gui_test_support.hpp"

namespace {

using gui::Language;
using gui::read_language_auto;

// config.ini is removed before and after every test. No case sees a file left by another, and none
// is left beside the test program.
class LanguageFile : public testing::Test {
protected:
    void SetUp() override { gui_test::remove_config(); }
    void TearDown() override { gui_test::remove_config(); }
};

// Without config.ini the language is English.
TEST_F(LanguageFile, MissingFileMeansEnglish) {
    EXPECT_EQ(read_language_auto(), Language::EN);
}

// The file is read by INI rules. Either '=' or ':' separates key and value, the key's case is
// ignored and the value is trimmed. Lines starting with '#' or ';' are comments. Only the section
// named exactly DEFAULT counts. The value must equal a display name exactly. Any structural fault
// makes the whole file read as English, not just the faulty line: an entry before the first
// section, a line with no separator, a key given twice even in another case, a section given
// twice, or an indented continuation line.
TEST_F(LanguageFile, ReadsTheLanguageOfTheDefaultSectionByTheRulesOfTheFormat) {
    struct Case {
        const char* what;
        const char* contents;
        Language expected;
    };
    const Case cases[] = {
        {"as the program writes it", "[DEFAULT]\nlanguage = Русский\n\n", Language::RU},
        {"no blanks around =", "[DEFAULT]\nlanguage=Русский\n", Language::RU},
        {"colon as separator", "[DEFAULT]\nlanguage: Русский\n", Language::RU},
        {"key spelt with capitals", "[DEFAULT]\nLanguage = Русский\n", Language::RU},
        {"blanks around the value", "[DEFAULT]\nlanguage =   Русский   \n", Language::RU},
        {"comments and other sections",
         "# mine\n; also mine\n[DEFAULT]\nlanguage = Русский\n[other]\nx = 1\n", Language::RU},
        {"English by name", "[DEFAULT]\nlanguage = English\n", Language::EN},
        {"value compared exactly", "[DEFAULT]\nlanguage = русский\n", Language::EN},
        {"unknown language", "[DEFAULT]\nlanguage = Deutsch\n", Language::EN},
        {"empty value", "[DEFAULT]\nlanguage =\n", Language::EN},
        {"only other sections", "[other]\nx = 1\n", Language::EN},
        {"language in another section", "[other]\nlanguage = Русский\n", Language::EN},
        {"section name compared exactly", "[default]\nlanguage = Русский\n", Language::EN},
        {"no section header", "language = Русский\n", Language::EN},
        {"entry before the first section", "x = 1\n[DEFAULT]\nlanguage = Русский\n", Language::EN},
        {"line that is no entry", "[DEFAULT]\nlanguage = Русский\nnonsense\n", Language::EN},
        {"key twice", "[DEFAULT]\nlanguage = Русский\nlanguage = Русский\n", Language::EN},
        {"key twice, differing in case", "[DEFAULT]\nlanguage = Русский\nLANGUAGE = Русский\n",
         Language::EN},
        {"section twice", "[other]\nx = 1\n[DEFAULT]\nlanguage = Русский\n[other]\ny = 2\n",
         Language::EN},
        {"empty section twice", "[a]\n[a]\n[DEFAULT]\nlanguage = Русский\n", Language::EN},
        {"value continued on the next line", "[DEFAULT]\nlanguage = Русский\n  more\n",
         Language::EN},
        {"empty file", "", Language::EN},
    };
    // The same file is rewritten for each case, so no case depends on what the previous one left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui_test::write_config(c.contents);
        EXPECT_EQ(read_language_auto(), c.expected);
    }
}

// Saving replaces the whole file. The other key and the other section are dropped, and exactly
// "[DEFAULT]", the language line and an empty line remain. It returns true on success, and reading
// the file back gives the saved language.
TEST_F(LanguageFile, SavingWritesExactlyThreeLinesAndReplacesWhatWasThere) {
    gui_test::write_config("[DEFAULT]\nlanguage = Русский\ntheme = dark\n[mine]\nx = 1\n");
    ASSERT_TRUE(gui::save_language_auto("English"));
    EXPECT_EQ(gui_test::read_config(), QByteArray("[DEFAULT]\nlanguage = English\n\n"));
    EXPECT_EQ(read_language_auto(), Language::EN);

    ASSERT_TRUE(gui::save_language_auto("Русский"));
    EXPECT_EQ(gui_test::read_config(), QByteArray("[DEFAULT]\nlanguage = Русский\n\n"));
    EXPECT_EQ(read_language_auto(), Language::RU);
}

}  // namespace
