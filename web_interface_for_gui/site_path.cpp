/*
 * Splits a request target into its path and its query with fragment, percent-decodes the path and
 * folds it into a path relative to the site root. Decoding comes before splitting, so "%2f" acts
 * as a separator and "%2e%2e" acts as "..". Both helpers are only used here.
 */
#include "site_path.hpp"

#include <vector>

namespace web_interface {

namespace {

// Gives the digit's value from 0 to 15, or -1 for any character that is not a hexadecimal digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the "%". A lone "%" or one with a non-hex digit, as
        // in "%zz", is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::optional<SitePath> resolve_site_path(std::string_view target) {
    SitePath result;
    const auto end_of_path = target.find_first_of("?#");
    result.path = std::string(target.substr(0, end_of_path));
    if (end_of_path != std::string_view::npos)
        result.rest = std::string(target.substr(end_of_path));
    // This is judged on the path as sent, so a trailing "%2F" does not count.
    result.names_directory = !result.path.empty() && result.path.back() == '/';

    // Decoded first, so that an escaped "/" or "." cannot smuggle a component past the checks.
    const auto decoded = percent_decoded(result.path);
    if (decoded.find('\0') != std::string::npos) return std::nullopt;

    // The views point into `decoded`, which must stay alive until the loop below has appended
    // them.
    std::vector<std::string_view> components;
    std::string_view remaining = decoded;
    while (!remaining.empty()) {
        const auto slash = remaining.find('/');
        const auto component = remaining.substr(0, slash);
        remaining =
            slash == std::string_view::npos ? std::string_view{} : remaining.substr(slash + 1);
        // Only "/" separates components. A backslash stays inside its component.
        if (component.empty() || component == ".") continue;
        // ".." on an empty stack is dropped. For example "/static/../../../secret" yields
        // "static", then pops it, then ignores two "..", and leaves "secret".
        if (component == "..") {
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    for (const auto component : components) result.relative /= component;
    return result;
}

}  // namespace web_interface
