#include "gui/language_file.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <ini.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "gui/program_dir.hpp"
#include "mdserver/common/logger.hpp"

namespace gui {

namespace {

QString config_path() {
    return QDir(get_dir_name()).absoluteFilePath(FILENAME_FOR_AUTO_SETTINGS);
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// inih does the syntax; this adds the rules it leaves open: no entry outside a section,
// no section or key (compared without case) twice.
struct IniContents {
    std::FILE* file = nullptr;
    std::set<std::string> sections;
    std::map<std::string, std::map<std::string, std::string>> entries;
    bool malformed = false;
};

// inih reports a section only through its entries, so an empty section that comes twice
// would slip by: the headers are seen here, as each line is read.
char* read_line(char* line, int size, void* stream) {
    auto& ini = *static_cast<IniContents*>(stream);
    if (!std::fgets(line, size, ini.file)) return nullptr;
    const char* start = line;
    while (*start == ' ' || *start == '\t') ++start;
    if (*start == '[') {
        if (const char* end = std::strchr(start, ']'))
            if (!ini.sections.emplace(start + 1, end).second) ini.malformed = true;
    }
    return line;
}

int on_entry(void* user, const char* section, const char* name, const char* value) {
    auto& ini = *static_cast<IniContents*>(user);
    if (*section == '\0') return 0;
    // A continuation line comes back under the same key, so it counts as a duplicate too.
    if (!ini.entries[section].emplace(lower(name), value).second) ini.malformed = true;
    return 1;
}

}  // namespace

Language read_language_auto() {
    const QByteArray path = QFile::encodeName(config_path());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.constData(), "r"),
                                                         &std::fclose);
    if (!file) return Language::EN;

    IniContents ini;
    ini.file = file.get();
    if (ini_parse_stream(&read_line, &ini, &on_entry, &ini) != 0 || ini.malformed)
        return Language::EN;

    const auto section = ini.entries.find("DEFAULT");
    if (section == ini.entries.end()) return Language::EN;
    const auto entry = section->second.find("language");
    if (entry == section->second.end()) return Language::EN;
    return get_language_value(QString::fromStdString(entry->second)).value_or(Language::EN);
}

bool save_language_auto(const QString& name) {
    QSaveFile file(config_path());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray("[DEFAULT]\nlanguage = ") + name.toUtf8() + "\n\n");
        if (file.commit()) return true;
    }
    LOG_ERROR("Failed to save the language to '{}': {}", config_path().toStdString(),
              file.errorString().toStdString());
    return false;
}

}  // namespace gui
