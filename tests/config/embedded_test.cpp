// The page as the build embedded it from ui/dist; built only when the page has been built.
#include <gtest/gtest.h>

#include <string>

#include "config/app_context.hpp"

namespace {

// Every embedded file must unpack within the default limits of the context, not just the page.
TEST(embedded_page, every_file_unpacks_and_the_page_comes_first) {
  const auto context = corvane::build_app_context();
  const auto entries = context.assets.entries();
  // Calling front() on an empty span is undefined, so an empty table has to end the test here.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().key, "/index.html");
  for (const auto& entry : entries) {
    EXPECT_TRUE(entry.key.starts_with('/')) << entry.key;
    EXPECT_TRUE(context.assets.lookup(entry.key).has_value()) << entry.key;
  }
}

// An empty request must reach the page.
TEST(embedded_page, the_bare_origin_serves_the_markup) {
  const auto context = corvane::build_app_context();
  EXPECT_EQ(context.identifier, "kr.corvane.app");
  EXPECT_EQ(context.window.label, "island");
  const auto served = corvane::serve_asset(context.assets, "");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->media_type, "text/html");
  const std::string body(served->body.begin(), served->body.end());
  // Looks for no more than a "<", so the check holds whatever markup the page build produced.
  EXPECT_NE(body.find("<"), std::string::npos);
}

}  // namespace
