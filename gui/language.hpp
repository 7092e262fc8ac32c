// The interface languages, their display names and translation files.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QMetaType>
#include <QString>

namespace gui {

enum class Language { RU, EN };

// The display name of a language; none for a value outside the table.
std::optional<QString> get_language(Language language);

// The first language whose display name equals `name` exactly.
std::optional<Language> get_language_value(const QString& name);

// (language, display name) in the order the language dialog lists them.
std::vector<std::pair<Language, QString>> get_languages();

// The absolute path of the language's compiled translation; empty for Russian, the source
// language; none for a value outside the table.
std::optional<QString> get_translator_file(Language language);

}  // namespace gui

// Stored in the application's "language" property and in combo box items.
Q_DECLARE_METATYPE(gui::Language)
