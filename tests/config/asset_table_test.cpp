/*
 * Checks lookups in a table of Brotli-compressed files. A lookup gives bytes when the key matches
 * exactly and the stream unpacks whole and within the cap; otherwise it gives nullopt. The fixture
 * must stay alive while its table is in use, because the entries point into the keys and streams
 * it owns.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "page_files.hpp"

namespace {

using corvane::asset_unpacked_cap;
using corvane::testing_support::brotli_compress;
using corvane::testing_support::bytes_of;
using corvane::testing_support::page_files;

// An empty file is found and gives an empty vector, which is not the same as nullopt.
TEST(asset_lookup, finds_an_exact_key_and_unpacks_the_whole_file) {
  const std::string script(200'000, 'x');  // several decoder output rounds
  page_files files;
  files.add("/index.html", "<!doctype html>").add("/assets/app.js", script).add("/empty.txt", "");
  const auto table = files.table();
  EXPECT_EQ(table.lookup("/index.html"), bytes_of("<!doctype html>"));
  EXPECT_EQ(table.lookup("/assets/app.js"), bytes_of(script));
  EXPECT_EQ(table.lookup("/empty.txt"), std::vector<uint8_t>{});
}

// Each key in the loop is a near miss of "/index.html" or empty; falling back to the page is the
// work of serve_asset, not of lookup. The last key has 13 bytes: 11 of the real key, a NUL and an
// "x".
TEST(asset_lookup, matches_keys_exactly_and_never_normalises) {
  page_files files;
  files.add("/index.html", "page");
  const auto table = files.table();
  for (std::string_view key : {"index.html", "/index.html/", "/INDEX.HTML", "/index.htm",
                               "/index.html ", "//index.html", ""}) {
    EXPECT_EQ(table.lookup(key), std::nullopt) << "key '" << key << "'";
  }
  // A key holding a NUL is compared by its length, not cut at the NUL.
  EXPECT_EQ(table.lookup(std::string_view("/index.html\0x", 13)), std::nullopt);
}

TEST(asset_lookup, damaged_streams_count_as_missing) {
  const std::string text = "console.log('a fairly ordinary page script');\n";
  const auto good = brotli_compress(text);
  auto cut = good;
  cut.resize(good.size() / 2);
  // The whole stream is intact here, so a decoder that stops at its end without looking for
  // leftover input would accept it.
  auto trailing = good;
  trailing.push_back(0x00);
  struct row {
    const char* name;
    std::vector<uint8_t> stream;
  };
  const std::vector<row> rows{
      {"empty stream", {}},
      {"cut short", cut},
      {"stray bytes after the stream", trailing},
      {"plain text, not Brotli", bytes_of(text)},
      {"reserved window bits", {0x11, 0xff, 0xff, 0xff}},
  };
  for (const auto& r : rows) {
    page_files files;
    files.add_stream("/f", r.stream);
    EXPECT_EQ(files.table().lookup("/f"), std::nullopt) << r.name;
  }
}

// The cap is inclusive: 1000 bytes pass a cap of 1000, and 1001 do not.
TEST(asset_lookup, a_file_over_the_cap_counts_as_missing) {
  page_files files;
  files.add("/at-cap", std::string(1000, 'a')).add("/over-cap", std::string(1001, 'a'));
  const auto table = files.table(1000);
  EXPECT_EQ(table.lookup("/at-cap"), bytes_of(std::string(1000, 'a')));
  EXPECT_EQ(table.lookup("/over-cap"), std::nullopt);
}

TEST(asset_lookup, the_default_cap_refuses_a_small_stream_that_unpacks_past_16_mib) {
  // Zeros compress to a few bytes: the cap, not the stored size, must stop this one.
  page_files files;
  // One byte over the cap is the smallest size that must be refused.
  files.add_stream("/bomb", brotli_compress(std::string(asset_unpacked_cap + 1, '\0'), 1));
  ASSERT_LT(files.stream(0).size(), 4096u);
  EXPECT_EQ(files.table().lookup("/bomb"), std::nullopt);
}

TEST(asset_lookup, every_lookup_unpacks_again) {
  page_files files;
  files.add("/a.css", "body{}");
  const auto table = files.table();
  auto first = table.lookup("/a.css");
  ASSERT_TRUE(first.has_value());
  // Overwriting the first result must not show in the second lookup.
  first->assign(3, 'z');  // the caller owns its copy
  EXPECT_EQ(table.lookup("/a.css"), bytes_of("body{}"));
}

}  // namespace
