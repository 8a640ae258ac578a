#include "tools/bodies/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "temp_dir.hpp"

namespace corvane {
namespace {

using testing::read_bytes;
using testing::temp_dir;
using testing::write_bytes;

std::size_t entries_in(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WriteTextFile, WritesUtf8WithoutByteOrderMark) {
  temp_dir dir;
  auto path = (dir / "notes.txt").string();
  EXPECT_EQ(write_text_file(path, "안녕 hello"), "저장했어요: " + path);
  EXPECT_EQ(read_bytes(path), "안녕 hello");
  EXPECT_EQ(entries_in(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(WriteTextFile, ReplacesTheWholeContentAndKeepsPermissions) {
  temp_dir dir;
  auto path = (dir / "run.sh").string();
  write_bytes(path, "a much longer old content");
  chmod(path.c_str(), 0750);
  ASSERT_TRUE(write_text_file(path, "new"));
  EXPECT_EQ(read_bytes(path), "new");
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(WriteTextFile, WritesThroughALinkToItsFile) {
  temp_dir dir;
  write_bytes(dir / "real.txt", "old");
  std::filesystem::create_symlink(dir / "real.txt", dir / "link.txt");
  ASSERT_TRUE(write_text_file((dir / "link.txt").string(), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_bytes(dir / "real.txt"), "new");
}

TEST(WriteTextFile, Refusals) {
  temp_dir dir;
  std::filesystem::create_directory(dir / "folder");
  write_bytes(dir / "file", "x");
  struct row { const char* name; std::string path; std::string error; };
  const row rows[] = {
      {"relative", "notes.txt", "절대 경로로 알려 주세요."},
      {"missing folder", (dir / "missing" / "notes.txt").string(), "저장할 폴더가 없어요."},
      {"parent is a file", (dir / "file" / "notes.txt").string(), "저장할 폴더가 없어요."},
      {"root", "/", "저장할 폴더가 없어요."},
      {"target is a folder", (dir / "folder").string(), "저장하지 못했어요: Is a directory"},
      {"holds NUL", (dir / "a").string() + std::string("\0b", 2), "저장하지 못했어요: Invalid argument"},
  };
  for (const auto& r : rows) {
    auto result = write_text_file(r.path, "text");
    ASSERT_FALSE(result) << r.name;
    EXPECT_EQ(result.error(), r.error) << r.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a")) << "a NUL path never writes a shorter one";
  EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST(MoveIntoFolder, MovesTheEntryKeepingItsName) {
  temp_dir dir;
  write_bytes(dir / "a" / "b.txt", "body");
  std::filesystem::create_directory(dir / "c");
  auto dest = (dir / "c" / "b.txt").string();
  EXPECT_EQ(move_into_folder((dir / "a" / "b.txt").string(), (dir / "c").string()), "옮겼어요: " + dest);
  EXPECT_EQ(read_bytes(dest), "body");
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b.txt"));
}

TEST(MoveIntoFolder, MovesAFolderNamedWithATrailingSeparator) {
  temp_dir dir;
  write_bytes(dir / "src" / "inner.txt", "x");
  std::filesystem::create_directory(dir / "to");
  EXPECT_EQ(move_into_folder((dir / "src").string() + "/", (dir / "to").string()),
            "옮겼어요: " + (dir / "to" / "src").string());
  EXPECT_EQ(read_bytes(dir / "to" / "src" / "inner.txt"), "x");
}

TEST(MoveIntoFolder, NeverReplacesWhatIsThere) {
  temp_dir dir;
  write_bytes(dir / "a" / "b.txt", "moving");
  write_bytes(dir / "c" / "b.txt", "staying");
  auto result = move_into_folder((dir / "a" / "b.txt").string(), (dir / "c").string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "그 폴더에 같은 이름이 이미 있어요.");
  EXPECT_EQ(read_bytes(dir / "a" / "b.txt"), "moving");
  EXPECT_EQ(read_bytes(dir / "c" / "b.txt"), "staying");
}

TEST(MoveIntoFolder, Refusals) {
  temp_dir dir;
  write_bytes(dir / "f.txt", "x");
  std::filesystem::create_directory(dir / "to");
  std::filesystem::create_symlink(dir / "nowhere", dir / "to" / "g.txt");  // a dangling link counts
  write_bytes(dir / "g.txt", "x");
  struct row { const char* name; std::string path; std::string to; std::string error; };
  const row rows[] = {
      {"to is a file", (dir / "f.txt").string(), (dir / "f.txt").string(), "옮길 폴더가 없어요."},
      {"to is missing", (dir / "f.txt").string(), (dir / "none").string(), "옮길 폴더가 없어요."},
      {"no name", "/", (dir / "to").string(), "옮길 대상을 모르겠어요."},
      {"dot dot", (dir / "to" / "..").string(), (dir / "to").string(), "옮길 대상을 모르겠어요."},
      {"dangling link there", (dir / "g.txt").string(), (dir / "to").string(), "그 폴더에 같은 이름이 이미 있어요."},
      {"missing source", (dir / "none.txt").string(), (dir / "to").string(),
       "옮기지 못했어요: No such file or directory"},
      {"NUL in path", (dir / "f.txt").string() + std::string(1, '\0'), (dir / "to").string(),
       "옮기지 못했어요: Invalid argument"},
      {"NUL in to", (dir / "f.txt").string(), (dir / "to").string() + std::string(1, '\0'), "옮길 폴더가 없어요."},
  };
  for (const auto& r : rows) {
    auto result = move_into_folder(r.path, r.to);
    ASSERT_FALSE(result) << r.name;
    EXPECT_EQ(result.error(), r.error) << r.name;
  }
  EXPECT_EQ(read_bytes(dir / "g.txt"), "x");
}

TEST(RenameEntry, RenamesInItsOwnFolder) {
  temp_dir dir;
  write_bytes(dir / "old.txt", "body");
  auto dest = (dir / "report.txt").string();
  EXPECT_EQ(rename_entry((dir / "old.txt").string(), "report.txt"), "바꿨어요: " + dest);
  EXPECT_EQ(read_bytes(dest), "body");
  EXPECT_FALSE(std::filesystem::exists(dir / "old.txt"));
}

TEST(RenameEntry, NeverReplacesWhatIsThere) {
  temp_dir dir;
  write_bytes(dir / "old.txt", "old");
  write_bytes(dir / "new.txt", "keep");
  auto result = rename_entry((dir / "old.txt").string(), "new.txt");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "같은 이름이 이미 있어요.");
  EXPECT_EQ(read_bytes(dir / "new.txt"), "keep");
  EXPECT_EQ(read_bytes(dir / "old.txt"), "old");
}

TEST(RenameEntry, Refusals) {
  temp_dir dir;
  write_bytes(dir / "old.txt", "x");
  const std::string path_chars = "새 이름에는 경로 글자(\\ / :)를 넣을 수 없어요.";
  struct row { const char* name; std::string path; std::string new_name; std::string error; };
  const row rows[] = {
      {"empty", (dir / "old.txt").string(), "", path_chars},
      {"colon", (dir / "old.txt").string(), "a:b", path_chars},
      {"slash", (dir / "old.txt").string(), "a/b", path_chars},
      {"backslash", (dir / "old.txt").string(), "a\\b", path_chars},
      {"missing", (dir / "none.txt").string(), "x.txt", "이름을 바꾸지 못했어요: No such file or directory"},
      {"NUL in name", (dir / "old.txt").string(), std::string("x\0y", 3), "이름을 바꾸지 못했어요: Invalid argument"},
      {"NUL in path", (dir / "old.txt").string() + std::string(1, '\0'), "x.txt",
       "이름을 바꾸지 못했어요: Invalid argument"},
  };
  for (const auto& r : rows) {
    auto result = rename_entry(r.path, r.new_name);
    ASSERT_FALSE(result) << r.name;
    EXPECT_EQ(result.error(), r.error) << r.name;
  }
  EXPECT_EQ(read_bytes(dir / "old.txt"), "x");
}

}  // namespace
}  // namespace corvane
