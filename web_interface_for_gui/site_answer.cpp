/*
 * Turns a request target into a static-file response drawn from a canonical root directory.
 * resolve_site_path parses the target. The path is then made canonical and must stay under root. A
 * regular file is then served, a directory path without a trailing slash is redirected, an index
 * page is served, or a generated listing is returned, in that order. Every failure along the way
 * becomes the same 404 page. For HEAD the same headers are built, with the body dropped and
 * Content-Length kept.
 */
#include "site_answer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "directory_listing.hpp"
#include "site_path.hpp"

namespace web_interface {

namespace fs = std::filesystem;

namespace {

// HTTP/1.0: one request per connection.
constexpr unsigned HTTP_VERSION = 10;

// prepare_payload sets Content-Length from the body, so the body must be in place before it is
// called.
StringResponse text_answer(http::status status, std::string_view type, std::string body) {
    StringResponse res{status, HTTP_VERSION};
    res.set(http::field::content_type, std::string(type));
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

StringResponse not_found() {
    return text_answer(
        http::status::not_found, "text/html; charset=utf-8",
        "<!DOCTYPE html>\n<html>\n<head><title>404 Not Found</title></head>\n"
        "<body><h1>404 Not Found</h1><p>No such file on this server.</p></body>\n</html>\n");
}

// `path` is `root` or lies below it; both are canonical. A root that could not be made
// canonical holds nothing.
bool within(const fs::path& root, const fs::path& path) {
    // Compares path components, not characters: /site contains /site/a but not /site2/a, which a
    // string prefix test would accept. A relative root, such as an empty one left by a failed
    // canonicalisation, contains nothing.
    return root.is_absolute() &&
           std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// The canonical form of `path` when it exists inside the site, following every link.
std::optional<fs::path> inside_site(const fs::path& root, const fs::path& path) {
    // canonical fails for a path that does not exist, giving nullopt and then 404. Because it
    // resolves every symbolic link, a link that leads outside root fails the within check.
    std::error_code ec;
    auto real = fs::canonical(path, ec);
    if (ec || !within(root, real)) return std::nullopt;
    return real;
}

// The file answer; `named` gives the content type (a link is typed by its own name).
Response file_answer(const fs::path& real, const fs::path& named, bool head) {
    std::error_code ec;
    // Anything but a regular file, such as a socket or device, is a 404, and so is a file that
    // cannot be opened.
    if (!fs::is_regular_file(real, ec)) return not_found();
    FileResponse res{http::status::ok, HTTP_VERSION};
    boost::beast::error_code open_error;
    res.body().open(real.c_str(), boost::beast::file_mode::scan, open_error);
    if (open_error) return not_found();
    // The type comes from `named`, not `real`: a link named page.html that points to notes.txt is
    // served as text/html.
    res.set(http::field::content_type, std::string(content_type_for(named)));
    res.prepare_payload();
    // For HEAD the file is opened only to learn its size. A header-only string response carries
    // that size as Content-Length, and the opened file response is dropped.
    if (!head) return res;
    StringResponse headers_only{http::status::ok, HTTP_VERSION};
    headers_only.set(http::field::content_type, std::string(content_type_for(named)));
    headers_only.content_length(res.body().size());
    return headers_only;
}

// A HEAD answer is the GET answer without its body.
Response without_body(StringResponse res) {
    // The length is read before the body is cleared, so Content-Length still states the size a GET
    // would send.
    const auto length = res.body().size();
    res.body().clear();
    res.content_length(length);
    return res;
}

}  // namespace

// The extension is compared after lowercasing, so ".HTML" maps to text/html.
// std::filesystem::path::extension takes the text from the last dot, so "a.tar.gz" is typed by
// ".gz". A name without a known extension gets application/octet-stream.
std::string_view content_type_for(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".ico", "image/vnd.microsoft.icon"},
        {".js", "text/javascript"},
        {".txt", "text/plain"},
        {".json", "application/json"},
    }};
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const auto& [known, type] : types)
        if (extension == known) return type;
    return "application/octet-stream";
}

// Checks run in order: target resolves, path exists inside root, file or directory, trailing
// slash, index, listing. Each one that fails returns 404, except the redirect.
Response static_answer(const fs::path& root, std::string_view target, bool head) {
    const auto site_path = resolve_site_path(target);
    if (!site_path) return not_found();
    const auto real = inside_site(root, root / site_path->relative);
    if (!real) return not_found();

    std::error_code ec;
    // If the type cannot be read, ec makes is_directory return false, and file_answer then sends
    // 404 unless the path is a regular file.
    if (!fs::is_directory(*real, ec)) {
        // A trailing slash after a file name is refused rather than served.
        if (site_path->names_directory) return not_found();
        return file_answer(*real, site_path->relative, head);
    }

    if (!site_path->names_directory) {
        // Relative links in the page need the slash. A single leading slash keeps the
        // location on this server ("//host/" would name another one).
        auto path = site_path->path;
        // Strips every leading slash; the std::min covers a path made only of slashes, where
        // find_first_not_of returns npos. For example, "//a" gives the location "/a/"; an empty
        // result gives "/".
        path.erase(0, std::min(path.find_first_not_of('/'), path.size()));
        if (!path.empty()) path += '/';
        StringResponse res{http::status::moved_permanently, HTTP_VERSION};
        // site_path->rest is appended unchanged after the slash form of the path.
        res.set(http::field::location, "/" + path + site_path->rest);
        res.prepare_payload();
        return res;
    }

    // index.html is tried before index.htm. Each candidate goes through inside_site too, so an
    // index link leading outside root is skipped. The index name also sets the content type.
    for (const char* index : {"index.html", "index.htm"})
        if (const auto page = inside_site(root, *real / index);
            page && fs::is_regular_file(*page, ec))
            return file_answer(*page, index, head);

    StringResponse listing;
    try {
        // The shown path is "/" for the root and "/a/b/" for a subdirectory. directory_listing
        // throws filesystem_error when the directory cannot be read, which becomes 404 here.
        listing =
            text_answer(http::status::ok, "text/html; charset=utf-8",
                        directory_listing(*real, "/" + site_path->relative.generic_string() +
                                                     (site_path->relative.empty() ? "" : "/")));
    } catch (const fs::filesystem_error&) {
        return not_found();
    }
    // HEAD strips the generated page but keeps its length, matching the file case.
    return head ? without_body(std::move(listing)) : Response{std::move(listing)};
}

}  // namespace web_interface
