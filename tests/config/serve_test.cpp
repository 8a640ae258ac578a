/*
 * Checks how a request turns into a file and a media type. The query and fragment are ignored, one
 * trailing slash is dropped and percent escapes are decoded; a missing leading slash does no harm.
 * The path is then tried as a key, with .html and with /index.html added, and the page is the last
 * resort. A file that does not unpack counts as missing, so the search goes on, and the answer is
 * empty only when the page fails too.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "page_files.hpp"

namespace {

using corvane::serve_asset;
using corvane::testing_support::brotli_compress;
using corvane::testing_support::page_files;

// No other file in the fixture has this body, so a row that expects it proves that the request
// fell back to the page.
constexpr std::string_view page = "<!doctype html><title>island</title>";

// A small page with the shapes the real one has, plus the awkward cases.
class serving : public testing::Test {
 protected:
  // The damaged stream lacks its last byte, so its key exists but its lookup fails. It is stored
  // twice: "/guide" has a "/guide.html" to fall to, while "/dead" has nothing left but the page.
  serving() {
    auto damaged = brotli_compress("lost");
    damaged.resize(damaged.size() - 1);
    files_.add("/index.html", page)
        .add("/assets/index-Ab_1.js", "export const a = 1;")
        .add("/assets/index-Cd_2.css", ":root{}")
        .add("/fonts/a b.woff2", "wOF2 font")
        .add("/fonts/PretendardVariable.woff2", "wOF2 variable")
        .add("/docs/index.html", "docs")
        .add("/about.html", "about")
        .add_stream("/guide", damaged)
        .add("/guide.html", "guide page")
        .add_stream("/dead", damaged)
        .add("/big", std::string(2048, 'b'))
        .add("/icon.svg", "<svg/>")
        .add("/logo.png", "PNG")
        .add("/data.json", "{}")
        .add("/favicon.ico", "ICO")
        .add("/LICENSE", "text")
        .add("/blob.bin", "bin");
  }
  // The cap of 1024 puts the 2048 bytes of "/big" out of reach, while the other files fit.
  corvane::AssetTable table() const { return files_.table(1024); }
  page_files files_;
};

// The order of the steps shows in the slash rows. "/docs//" loses one slash and becomes "/docs/",
// which matches nothing, so the page answers. "/docs%2F" has no literal slash at its end to drop,
// and decoding then yields "/docs/", with the same result. "/about%2ehtml" decodes to
// "/about.html" and is found, while a malformed escape such as "%zz" or a decoded NUL leads to the
// page.
TEST_F(serving, answers_each_request_with_the_right_file_and_media_type) {
  struct row {
    const char* name;
    std::string_view request;
    std::string_view body;
    std::string_view media_type;
  };
  const row rows[] = {
      // the page and its fallbacks
      {"bare origin", "", page, "text/html"},
      {"root", "/", page, "text/html"},
      {"the page by name", "/index.html", page, "text/html"},
      {"an unknown view path", "/settings", page, "text/html"},
      {"an unknown nested path", "/a/b/c", page, "text/html"},
      {"keys are case-sensitive", "/ABOUT.HTML", page, "text/html"},
      {"path + .html", "/about", "about", "text/html"},
      {"path + /index.html", "/docs", "docs", "text/html"},
      // assets
      {"the script", "/assets/index-Ab_1.js", "export const a = 1;", "text/javascript"},
      {"the stylesheet", "/assets/index-Cd_2.css", ":root{}", "text/css"},
      {"a font", "/fonts/PretendardVariable.woff2", "wOF2 variable", "font/woff2"},
      {"svg", "/icon.svg", "<svg/>", "image/svg+xml"},
      {"png", "/logo.png", "PNG", "image/png"},
      {"json", "/data.json", "{}", "application/json"},
      {"icon", "/favicon.ico", "ICO", "image/x-icon"},
      {"unknown extension", "/blob.bin", "bin", "application/octet-stream"},
      {"no extension", "/LICENSE", "text", "application/octet-stream"},
      // no leading slash
      {"page without leading slash", "index.html", page, "text/html"},
      {"asset without leading slash", "assets/index-Ab_1.js", "export const a = 1;",
       "text/javascript"},
      // trailing slash
      {"folder with trailing slash", "/docs/", "docs", "text/html"},
      {"file with trailing slash", "/assets/index-Cd_2.css/", ":root{}", "text/css"},
      {"page name + .html via slash", "/about/", "about", "text/html"},
      {"only one trailing slash goes", "/docs//", page, "text/html"},
      // percent-decoding
      {"escaped space", "/fonts/a%20b.woff2", "wOF2 font", "font/woff2"},
      {"raw space", "/fonts/a b.woff2", "wOF2 font", "font/woff2"},
      {"escaped dot, lower-case hex", "/about%2ehtml", "about", "text/html"},
      {"escaped slash", "%2Fdocs%2Findex.html", "docs", "text/html"},
      {"trailing slash dropped before decoding", "/docs%2F", page, "text/html"},
      {"lone percent", "/fonts/a%", page, "text/html"},
      {"percent with one digit", "/about%2", page, "text/html"},
      {"percent with non-hex", "/about%zz.html", page, "text/html"},
      {"escaped NUL", "/about.html%00", page, "text/html"},
      {"escaped NUL alone", "%00", page, "text/html"},
      // query and fragment name no file
      {"query", "/assets/index-Ab_1.js?v=2", "export const a = 1;", "text/javascript"},
      {"fragment", "/about#top", "about", "text/html"},
      // damaged and oversized files fall through the chain
      {"damaged file, next lookup wins", "/guide", "guide page", "text/html"},
      {"damaged file, the page at last", "/dead", page, "text/html"},
      {"file over the cap", "/big", page, "text/html"},
  };
  const auto t = table();
  for (const auto& r : rows) {
    const auto served = serve_asset(t, r.request);
    // The page is intact in this fixture, so no request may come back empty.
    ASSERT_TRUE(served.has_value()) << r.name;
    // The view takes the length from the body, so the comparison covers all its bytes without
    // needing a terminating NUL.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(served->body.data()),
                               served->body.size()),
              r.body)
        << r.name;
    // The type follows the file that was found, not the request: "/docs" has no extension but
    // gives text/html through "/docs/index.html".
    EXPECT_EQ(served->media_type, r.media_type) << r.name;
  }
}

// With the page cut in half there is no last resort, so an unknown path and the bare origin both
// give nothing, while the intact "/app.js" is still served.
TEST(serving_without_the_page, gives_nothing_only_when_no_lookup_yields_bytes) {
  auto damaged = brotli_compress(page);
  damaged.resize(damaged.size() / 2);
  page_files files;
  files.add_stream("/index.html", damaged).add("/app.js", "x");
  const auto table = files.table();
  EXPECT_FALSE(serve_asset(table, "/settings").has_value());
  EXPECT_FALSE(serve_asset(table, "").has_value());
  ASSERT_TRUE(serve_asset(table, "/app.js").has_value());

  // An empty table must give an empty answer as well.
  page_files none;
  EXPECT_FALSE(serve_asset(none.table(), "/").has_value());
}

// Only a dot in the last path segment starts an extension, so "/a.dir/file" has none. "/file." has
// an empty one, and both get the general binary type.
TEST(media_types, follow_the_extension_whatever_its_case) {
  EXPECT_EQ(corvane::media_type_for("/a/B.WOFF2"), "font/woff2");
  EXPECT_EQ(corvane::media_type_for("/a.dir/file"), "application/octet-stream");
  EXPECT_EQ(corvane::media_type_for("/file."), "application/octet-stream");
}

}  // namespace
