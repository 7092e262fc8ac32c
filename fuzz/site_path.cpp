// The web path resolver and the static answers behind it, on arbitrary request targets.
// Property: nothing resolves outside the site. The resolved path is relative and holds no
// "." or ".." component, and an answer never carries a file from outside the site root, also
// not through a symbolic link that points out of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "web_interface_for_gui/site_answer.hpp"
#include "web_interface_for_gui/site_path.hpp"

namespace {

namespace fs = std::filesystem;

// A site with a page, a folder and links that lead out of it, beside a secret that no
// answer may carry. The secret's size is unlike every file of the site.
constexpr std::size_t SECRET_SIZE = 4099;

struct Site {
    fs::path base;
    fs::path root;

    Site() {
        char pattern[] = "/tmp/asa-fuzz-site-XXXXXX";
        base = ::mkdtemp(pattern);
        root = base / "site";
        fs::create_directories(root / "docs");
        std::ofstream(root / "index.html") << "<html>index</html>";
        std::ofstream(root / "docs" / "page.html") << "<html>page</html>";
        std::ofstream(base / "secret.txt") << std::string(SECRET_SIZE, 's');
        fs::create_symlink(base / "secret.txt", root / "secret-link.txt");
        fs::create_symlink(base, root / "outside");
        fs::create_symlink("../../secret.txt", root / "docs" / "relative-link.txt");
        root = fs::canonical(root);
    }
};

void fail(const char* what, std::string_view target) {
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(target.size()), target.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Site site;
    const std::string_view target(reinterpret_cast<const char*>(data), size);

    if (const auto resolved = web_interface::resolve_site_path(target)) {
        if (resolved->relative.is_absolute() || resolved->relative.has_root_name() ||
            resolved->relative.has_root_directory())
            fail("resolved to an absolute path", target);
        for (const auto& component : resolved->relative)
            if (component == "." || component == ".." || component.empty())
                fail("resolved to a path with a dot or empty component", target);
    }

    for (const bool head : {false, true}) {
        const auto answer = web_interface::static_answer(site.root, target, head);
        if (const auto* file = std::get_if<web_interface::FileResponse>(&answer)) {
            if (file->body().size() == SECRET_SIZE)
                fail("served the file outside the site", target);
        } else {
            const auto& text = std::get<web_interface::StringResponse>(answer);
            if (text[boost::beast::http::field::content_length] == std::to_string(SECRET_SIZE))
                fail("announced the file outside the site", target);
        }
    }
    return 0;
}
