// The interface language kept between runs in config.ini beside the program.
#pragma once

#include <QString>

#include "gui/language.hpp"

namespace gui {

inline constexpr const char* FILENAME_FOR_AUTO_SETTINGS = "config.ini";

// The language that config.ini names in its DEFAULT section; English when the file is
// absent, malformed, or names no known language.
Language read_language_auto();

// Replaces config.ini with one DEFAULT section that holds `name` as the language. Returns
// false (and logs) when the file cannot be written.
bool save_language_auto(const QString& name);

}  // namespace gui
