// A library bound on first use: every slot filled when the library has every symbol, and a plain
// false (never a half-usable table) when the library or one symbol is missing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/late/curl.hpp"
#include "platform/late/library.hpp"
#include "platform/late/xlsxwriter.hpp"
#include "platform/late/zip.hpp"

namespace {

using length_fn = std::size_t (*)(const char*);

TEST(late_library, fills_every_slot_from_a_library_that_has_them) {
  length_fn length = nullptr;
  void* compare = nullptr;
  ASSERT_TRUE(corvane::platform::bind_library(
      "libc.so.6", {{"strlen", reinterpret_cast<void**>(&length)}, {"strcmp", &compare}}));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("abc"), 3u);
  EXPECT_NE(compare, nullptr);
}

TEST(late_library, fails_on_a_missing_library_or_symbol) {
  void* slot = nullptr;
  EXPECT_FALSE(corvane::platform::bind_library("libcorvane-no-such-library.so.1", {{"strlen", &slot}}));
  void* first = nullptr;
  void* second = nullptr;
  EXPECT_FALSE(corvane::platform::bind_library(
      "libc.so.6", {{"strlen", &first}, {"corvane_no_such_function", &second}}));
  EXPECT_EQ(second, nullptr);
}

// The three libraries the app binds late are installed with it, and each has every function the
// app calls: a name missing from a table would only show when a user first needs it.
TEST(late_library, binds_the_apps_libraries_whole) {
  const auto* curl = corvane::platform::curl();
  ASSERT_NE(curl, nullptr);
  EXPECT_NE(std::strstr(curl->curl_easy_strerror(CURLE_OK), "No error"), nullptr);
  const auto* zip = corvane::platform::libzip();
  ASSERT_NE(zip, nullptr);
  zip_error_t error;
  zip->zip_error_init(&error);
  zip->zip_error_fini(&error);
  const auto* xlsx = corvane::platform::xlsxwriter();
  ASSERT_NE(xlsx, nullptr);
  EXPECT_STREQ(xlsx->lxw_strerror(LXW_NO_ERROR), "No error.");
  // Bound once: the same table every time.
  EXPECT_EQ(corvane::platform::curl(), curl);
}

}  // namespace
