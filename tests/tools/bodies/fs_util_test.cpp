/*
 * Runs path_exists on real entries in a temporary folder. Whatever has an entry counts, even a
 * link whose target is gone.
 */
#include "tools/bodies/fs_util.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.hpp"

namespace corvane {
namespace {

using testing::temp_dir;
using testing::write_bytes;

TEST(PathExists, FilesFoldersAndDanglingLinks) {
  temp_dir dir;
  write_bytes(dir / "f", "");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_TRUE(path_exists((dir / "f").string()));
  EXPECT_TRUE(path_exists(dir.str()));
  EXPECT_TRUE(path_exists((dir / "dangling").string()));
  EXPECT_FALSE(path_exists((dir / "nowhere").string()));
  EXPECT_FALSE(path_exists((dir / "f" / "below").string()));  // a file is no folder
  EXPECT_FALSE(path_exists(""));
  // The file itself exists, so only the added NUL can make this false.
  EXPECT_FALSE(path_exists((dir / "f").string() + std::string(1, '\0')));
}

}  // namespace
}  // namespace corvane
