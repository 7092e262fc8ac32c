/*
 * Renders an HTML page that lists the entries of one directory. Names and kinds are read first,
 * then sorted by their lowercased names. Each entry becomes a list item whose href is the
 * percent-encoded name and whose visible text is the HTML-escaped name. Directories get a trailing
 * slash in both. The page title is the escaped shown path.
 */
#include "directory_listing.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/format.h>

namespace web_interface {

namespace {

// Replaces the five characters that carry meaning in HTML text and in double-quoted attributes, so
// a name with < or a quote is shown as text rather than read as markup.
std::string html_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Keeps only letters, digits and - . _ ~, and encodes every other byte as %XX in uppercase. For
// example, "a b" becomes "a%20b", each byte of a multi-byte UTF-8 name is encoded on its own, and
// a name can never inject a '/' into the link.
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else
            out += fmt::format("%{:02X}", byte);
    }
    return out;
}

// Uses std::tolower byte by byte; it builds the case-insensitive sort key.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::string directory_listing(const std::filesystem::path& directory, std::string_view shown_path) {
    struct Entry {
        std::string name;
        bool is_directory;
    };
    std::vector<Entry> entries;
    // The iterator is built without an error code, so an unreadable directory throws
    // std::filesystem::filesystem_error to the caller. If is_directory fails for one entry, ec is
    // set and the entry is listed as a plain file.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::error_code ec;
        entries.push_back({entry.path().filename().string(), entry.is_directory(ec)});
    }
    // std::sort is not stable, so names that differ only in case have no fixed order between them.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return lower(a.name) < lower(b.name); });

    // The path is formatted first and the whole title escaped afterwards, so characters in
    // shown_path cannot open tags.
    const auto title = html_escaped(fmt::format("Directory listing for {}", shown_path));
    std::string page = fmt::format(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>{0}</title>\n</head>\n"
        "<body>\n<h1>{0}</h1>\n<hr>\n<ul>\n",
        title);
    // The slash is appended outside percent_encoded, so it stays a real slash in the link and
    // marks a directory.
    for (const auto& [name, is_directory] : entries) {
        const std::string slash = is_directory ? "/" : "";
        page += fmt::format("<li><a href=\"{}{}\">{}{}</a></li>\n", percent_encoded(name), slash,
                            html_escaped(name), slash);
    }
    page += "</ul>\n<hr>\n</body>\n</html>\n";
    return page;
}

}  // namespace web_interface
