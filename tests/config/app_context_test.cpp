#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "page_files.hpp"

namespace {

// The version is written once, in CMake's project() line: the page's build reads the same line,
// so the context must carry it unchanged (the page shows it, the update check compares it).
TEST(app_context, reports_the_project_version) {
  EXPECT_EQ(corvane::make_app_context({}).version, CORVANE_PROJECT_VERSION);
}

TEST(app_context, serves_the_page_files_it_was_given) {
  corvane::testing_support::page_files files;
  files.add("/index.html", "<p>hi</p>");
  const auto context = corvane::make_app_context(files.entries());
  EXPECT_EQ(context.assets.entries().size(), 1u);
  EXPECT_EQ(context.assets.max_unpacked(), corvane::asset_unpacked_cap);
  const auto served = corvane::serve_asset(context.assets, "/");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->media_type, "text/html");
}

}  // namespace
