// delete_path's checks around the trash; the real trash is tested under a throw-away home in
// desktop_x11_test.cpp.
#include "tools/bodies/trash.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "temp_dir.hpp"

namespace corvane {
namespace {

struct fake_trash {
  std::vector<std::string> asked;
  std::expected<void, std::string> answer;
  trash_call call() {
    return [this](const std::string& path) {
      asked.push_back(path);
      return answer;
    };
  }
};

TEST(RecyclePath, RefusesWhatItMustNotTouch) {
  testing::temp_dir dir;
  testing::write_bytes(dir / "a.txt", "a");
  struct refused {
    std::string path;
    const char* text;
  } cases[] = {
      {"a.txt", "절대 경로로 알려 주세요."},
      {"./a.txt", "절대 경로로 알려 주세요."},
      {"", "그 파일이 없어요."},
      {(dir / "missing.txt").string(), "그 파일이 없어요."},
      {(dir / "a.txt").string() + std::string(1, '\0') + "x", "그 파일이 없어요."},
  };
  for (const auto& c : cases) {
    fake_trash trash;
    auto result = recycle_path(c.path, trash.call());
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error(), c.text) << c.path;
    EXPECT_TRUE(trash.asked.empty()) << c.path;
  }
}

TEST(RecyclePath, ReportsTheTrashsAnswer) {
  testing::temp_dir dir;
  testing::write_bytes(dir / "a.txt", "a");
  const std::string path = (dir / "a.txt").string();
  fake_trash trash;
  EXPECT_EQ(recycle_path(path, trash.call()), "휴지통으로 보냈어요: " + path);
  EXPECT_EQ(trash.asked, std::vector<std::string>{path});
  trash.answer = std::unexpected(std::string("Unable to find or create trash directory"));
  EXPECT_EQ(recycle_path(path, trash.call()).error(),
            "휴지통으로 보내지 못했어요: Unable to find or create trash directory");
}

// The kernel reads "d/lnk/../victim" through the link, the trash reads ".." off the text: the
// path is resolved once, so that the entry checked is the entry trashed. A link named last is
// the link itself, not the file it points to.
TEST(RecyclePath, TrashesTheEntryTheKernelNames) {
  testing::temp_dir dir;
  const auto root = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directories(dir / "d");
  std::filesystem::create_directories(dir / "other/sub");
  testing::write_bytes(dir / "other/victim", "checked");
  testing::write_bytes(dir / "d/victim", "bystander");
  std::filesystem::create_symlink("../other/sub", dir / "d/lnk");
  std::filesystem::create_symlink("victim", dir / "d/alias");
  struct resolved {
    std::string path;
    std::string trashed;
  } cases[] = {
      {(dir / "d").string() + "/lnk/../victim", root + "/other/victim"},
      {(dir / "d").string() + "/./alias", root + "/d/alias"},
      {(dir / "other/sub").string() + "/..", root + "/other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trash_target(c.path), c.trashed) << c.path;
    fake_trash trash;
    EXPECT_EQ(recycle_path(c.path, trash.call()), "휴지통으로 보냈어요: " + c.trashed) << c.path;
    EXPECT_EQ(trash.asked, std::vector<std::string>{c.trashed}) << c.path;
  }
  EXPECT_EQ(trash_target((dir / "d").string() + "/lnk/../missing"), std::unexpected(std::string("그 파일이 없어요.")));
}

}  // namespace
}  // namespace corvane
