// From a request target to a path inside the web site: pure, no file system access.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace web_interface {

struct SitePath {
    std::string path;  // the target's path as sent, without query and fragment
    std::string rest;  // the query and fragment as sent ("?a=1#top"), or empty
    std::filesystem::path
        relative;                  // decoded; never absolute, never "." or ".."; empty for the root
    bool names_directory = false;  // the path as sent ends with "/"
};

// Drops the query and fragment, percent-decodes the path (a malformed escape stays as it is),
// and resolves it against the site root: empty and "." components are dropped, ".." drops the
// component before it and never climbs above the root. Returns nothing for a path that no
// file can have (a NUL byte in it).
std::optional<SitePath> resolve_site_path(std::string_view target);

}  // namespace web_interface
