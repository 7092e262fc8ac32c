/*
 * Keeps the interface languages in one table, and its row order is the order get_languages
 * returns; every lookup scans it linearly, by enum value or by exact display name.
 */
#include "gui/language.hpp"

#include <QDir>

#include "gui/program_dir.hpp"

namespace gui {

namespace {

struct LanguageRow {
    Language language;
    const char* name;
    const char* translator_file;  // in the resource directory; empty for the source language
};

constexpr LanguageRow LANGUAGE_TABLE[] = {
    {Language::RU, "Русский", ""},
    {Language::EN, "English", "translate_en.qm"},
};

// Null for an enum value that no row holds; the public lookups turn that into none.
const LanguageRow* find(Language language) {
    for (const auto& row : LANGUAGE_TABLE)
        if (row.language == language) return &row;
    return nullptr;
}

}  // namespace

std::optional<QString> get_language(Language language) {
    const auto* row = find(language);
    if (!row) return std::nullopt;
    return QString::fromUtf8(row->name);
}

// The comparison is exact, so "english" finds nothing.
std::optional<Language> get_language_value(const QString& name) {
    for (const auto& row : LANGUAGE_TABLE)
        if (name == QString::fromUtf8(row.name)) return row.language;
    return std::nullopt;
}

std::vector<std::pair<Language, QString>> get_languages() {
    std::vector<std::pair<Language, QString>> languages;
    for (const auto& row : LANGUAGE_TABLE)
        languages.emplace_back(row.language, QString::fromUtf8(row.name));
    return languages;
}

std::optional<QString> get_translator_file(Language language) {
    const auto* row = find(language);
    if (!row) return std::nullopt;
    // An empty string, not none, tells the caller that the source language needs no translation
    // file.
    if (*row->translator_file == '\0') return QString();
    return QDir(resources_dir()).absoluteFilePath(QString::fromUtf8(row->translator_file));
}

}  // namespace gui
