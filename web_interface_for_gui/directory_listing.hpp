// The HTML page that lists a directory of the site which has no index page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace web_interface {

// The entries of `directory`, sorted by name regardless of case, each linked by its
// percent-encoded name (with "/" after subdirectories). `shown_path` is the decoded request
// path for the title. Throws std::filesystem::filesystem_error when the directory cannot be read.
std::string directory_listing(const std::filesystem::path& directory, std::string_view shown_path);

}  // namespace web_interface
