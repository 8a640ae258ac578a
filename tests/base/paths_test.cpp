#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/paths.hpp"

namespace {

namespace fs = std::filesystem;

class private_folder : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "corvane-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static unsigned mode(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static void file(const fs::path& path, unsigned perms) {
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), perms);
  }
  fs::path dir_;
};

TEST_F(private_folder, is_made_or_closed_and_a_file_in_its_place_is_an_error) {
  const auto fresh = dir_ / "a" / "kr.corvane.app";
  ASSERT_TRUE(corvane::make_private_folder(fresh));
  EXPECT_EQ(mode(fresh), 0700u);

  const auto open = dir_ / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  ASSERT_TRUE(corvane::make_private_folder(open));
  EXPECT_EQ(mode(open), 0700u);

  file(dir_ / "plain", 0644);
  EXPECT_FALSE(corvane::make_private_folder(dir_ / "plain"));
  EXPECT_EQ(mode(dir_ / "plain"), 0644u);
}

// Everything below is closed; a link is not followed out of the folder.
TEST_F(private_folder, closing_a_tree_leaves_what_links_point_at) {
  const auto tree = dir_ / "webview";
  fs::create_directories(tree / "data" / "localstorage");
  ::chmod((tree / "data").c_str(), 0755);
  file(tree / "data" / "localstorage" / "page.sqlite", 0644);
  file(dir_ / "outside", 0644);
  fs::create_symlink(dir_ / "outside", tree / "data" / "link");
  corvane::close_to_others(tree);
  EXPECT_EQ(mode(tree / "data"), 0700u);
  EXPECT_EQ(mode(tree / "data" / "localstorage" / "page.sqlite"), 0600u);
  EXPECT_EQ(mode(dir_ / "outside"), 0644u);
}

}  // namespace
