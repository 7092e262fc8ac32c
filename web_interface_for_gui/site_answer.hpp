// The static-file answers of the web site: files, directory indexes and listings, redirects
// of directory paths to their slash form, and 404 for everything else.
#pragma once

#include <filesystem>
#include <string_view>
#include <variant>

#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace web_interface {

namespace http = boost::beast::http;
using StringResponse = http::response<http::string_body>;
using FileResponse = http::response<http::file_body>;
using Response = std::variant<StringResponse, FileResponse>;

// The content type of a file, from its extension.
std::string_view content_type_for(const std::filesystem::path& file);

// The answer to a GET (or, with `head`, a HEAD) of `target`, served from the canonical
// directory `root`. Nothing outside `root` is ever served, also not through a symbolic link.
// A HEAD answer carries the GET answer's headers and no body.
Response static_answer(const std::filesystem::path& root, std::string_view target, bool head);

}  // namespace web_interface
