/*
 * Runs resolve_site_path over a table of targets and checks the decoded relative path, the
 * trailing-slash flag and the split of the target into path and rest. For every case it also
 * checks that path and rest rejoin to the exact target, and that no result is absolute or contains
 * "..". A separate case shows that a NUL byte gives no result.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "web_interface_for_gui/site_path.hpp"

using web_interface::resolve_site_path;

TEST(SitePath, DecodesAndResolvesTheTargetInsideTheSite) {
    // In "/bad%zz%4escape%" only "%4e" is a complete escape, so "%zz" and the final "%" stay
    // literal.
    const struct {
        std::string target;
        std::string relative;
        bool names_directory;
        std::string rest;
    } cases[] = {
        {"/", "", true, ""},
        {"/index_en.html", "index_en.html", false, ""},
        {"/static", "static", false, ""},
        {"/static/", "static", true, ""},
        {"/a/./b//c", "a/b/c", false, ""},
        {"/a%20b.html?x=1&y=%2F#top", "a b.html", false, "?x=1&y=%2F#top"},
        {"/log.txt?", "log.txt", false, "?"},
        {"/static/css/%63ommon.css", "static/css/common.css", false, ""},
        {"/bad%zz%4escape%", "bad%zzNscape%", false, ""},
        {"/%", "%", false, ""},
        {"/static/../index.html", "index.html", false, ""},
        // Attempts to climb out of the site stop at its root.
        {"/../../etc/passwd", "etc/passwd", false, ""},
        {"/%2e%2e/%2E%2E/etc/passwd", "etc/passwd", false, ""},
        {"/static%2f..%2f..%2f..%2fsecret", "secret", false, ""},
        {"/static/%2e%2e", "", false, ""},
        {"..", "", false, ""},
        {"/static/...", "static/...", false, ""},
        {"/..\\..\\secret", "..\\..\\secret", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto path = resolve_site_path(c.target);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->relative.generic_string(), c.relative);
        EXPECT_EQ(path->names_directory, c.names_directory);
        EXPECT_EQ(path->rest, c.rest);
        // The path and rest fields keep the target undecoded, so they must rejoin to exactly what
        // was sent.
        EXPECT_EQ(path->path + path->rest, c.target);
        EXPECT_TRUE(path->relative.is_relative());
        for (const auto& component : path->relative) EXPECT_NE(component, "..");
    }
}

TEST(SitePath, APathWithANulByteNamesNothing) {
    // "%00" decodes to a NUL byte, which no file name can contain.
    EXPECT_FALSE(resolve_site_path("/index.html%00.png").has_value());
}
