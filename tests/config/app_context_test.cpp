#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "config/app_context.hpp"
#include "page_files.hpp"

namespace {

// The page is built and shipped with the program: its package must carry the version the
// program reports (the page shows it, the update check compares against it).
TEST(app_context, reports_the_version_the_page_package_carries) {
  std::ifstream package(std::string(CORVANE_SOURCE_DIR) + "/ui/package.json");
  ASSERT_TRUE(package) << "ui/package.json is missing";
  const auto page = nlohmann::json::parse(package, nullptr, false);
  ASSERT_TRUE(page.is_object() && page.contains("version"));
  EXPECT_EQ(corvane::make_app_context({}).version, page["version"].get<std::string>());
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
