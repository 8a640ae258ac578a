/*
 * Checks user_folders against a prepared home folder: Docs and Down first, then dev, which is
 * listed only while it exists.
 */
#include "platform/user_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane::platform {
namespace {

TEST(UserFolders, XdgFoldersInOrderThenDevWithoutTheSwitchedOffOne) {
  std::filesystem::path home = std::getenv("HOME");
  ASSERT_TRUE(std::filesystem::exists(home / "Docs")) << "run through run-in-temp-home.sh";
  std::vector<std::filesystem::path> expected{home / "Docs", home / "Down", home / "dev"};
  EXPECT_EQ(user_folders(), expected);
}

TEST(UserFolders, DevOnlyWhenItExists) {
  std::filesystem::path home = std::getenv("HOME");
  std::filesystem::remove(home / "dev");
  std::vector<std::filesystem::path> expected{home / "Docs", home / "Down"};
  EXPECT_EQ(user_folders(), expected);
  // Puts dev back, since the test above expects it in the same home and may run after this one.
  std::filesystem::create_directory(home / "dev");
}

}  // namespace
}  // namespace corvane::platform
