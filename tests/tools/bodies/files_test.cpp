#include "tools/bodies/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "temp_dir.hpp"
#include "tests/support/recorded_trash.hpp"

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
  testing::replaced_files().take_all();
  EXPECT_EQ(write_text_file(path, "new"), "저장했어요: " + path + " (예전 파일은 휴지통으로 옮겼어요)");
  EXPECT_EQ(read_bytes(path), "new");
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(entries_in(dir.path()), 1u);
  // The old bytes went to the trash, not away for good.
  EXPECT_EQ(testing::replaced_files().take_all(),
            (std::vector<std::pair<std::string, std::string>>{{path, "a much longer old content"}}));
}

// A file the trash cannot take is not replaced: it keeps its bytes and the call says why.
TEST(WriteTextFile, AnOldFileTheTrashRefusesStaysAsItWas) {
  temp_dir dir;
  auto path = (dir / "notes.txt").string();
  write_bytes(path, "old");
  testing::replaced_files().refuse("Unable to find or create trash directory");
  auto written = write_text_file(path, "new");
  testing::replaced_files().refuse(std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "예전 파일을 휴지통으로 옮기지 못해서 바꾸지 않았어요: Unable to find or create trash directory");
  EXPECT_EQ(read_bytes(path), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u) << "no temporary file is left behind";
}

// The link and its file sit in different folders so the temporary file's folder shows.
class WriteThroughLink : public ::testing::Test {
 protected:
  temp_dir dir;
  std::filesystem::path links = dir / "links";
  std::filesystem::path files = dir / "files";
  void SetUp() override {
    std::filesystem::create_directories(links);
    std::filesystem::create_directories(files);
  }
  void expect_still_a_link(const std::filesystem::path& link, const std::filesystem::path& to) {
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), to);
  }
};

TEST_F(WriteThroughLink, ReplacesTheFilesContentKeepingItsModeAndTheLink) {
  write_bytes(files / "real.sh", "a much longer old content");
  chmod((files / "real.sh").c_str(), 0750);
  std::filesystem::create_symlink("../files/real.sh", links / "link.sh");
  auto link = (links / "link.sh").string();
  testing::replaced_files().take_all();
  EXPECT_EQ(write_text_file(link, "new"), "저장했어요: " + link + " (예전 파일은 휴지통으로 옮겼어요)");
  EXPECT_EQ(read_bytes(files / "real.sh"), "new");
  // The file the link points to is what went to the trash; the link stays.
  const auto taken = testing::replaced_files().take_all();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].second, "a much longer old content");
  EXPECT_TRUE(taken[0].first.ends_with("/files/real.sh")) << taken[0].first;
  struct stat st {};
  ASSERT_EQ(stat((files / "real.sh").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  expect_still_a_link(links / "link.sh", "../files/real.sh");
  EXPECT_EQ(entries_in(links), 1u);
  EXPECT_EQ(entries_in(files), 1u) << "no temporary file is left beside the real file";
}

TEST_F(WriteThroughLink, FollowsAChainOfLinks) {
  write_bytes(files / "real.txt", "old");
  std::filesystem::create_symlink(files / "real.txt", files / "middle.txt");
  std::filesystem::create_symlink("../files/middle.txt", links / "first.txt");
  ASSERT_TRUE(write_text_file((links / "first.txt").string(), "new"));
  EXPECT_EQ(read_bytes(files / "real.txt"), "new");
  expect_still_a_link(files / "middle.txt", files / "real.txt");
  expect_still_a_link(links / "first.txt", "../files/middle.txt");
}

TEST_F(WriteThroughLink, ADanglingLinkGetsItsFileCreated) {
  std::filesystem::create_symlink("../files/new.txt", links / "link.txt");
  ASSERT_TRUE(write_text_file((links / "link.txt").string(), "made"));
  EXPECT_EQ(read_bytes(files / "new.txt"), "made");
  expect_still_a_link(links / "link.txt", "../files/new.txt");
  EXPECT_EQ(entries_in(files), 1u);
}

TEST_F(WriteThroughLink, Refusals) {
  std::filesystem::create_symlink("loop-b", links / "loop-a");
  std::filesystem::create_symlink("loop-a", links / "loop-b");
  std::filesystem::create_symlink("../missing/new.txt", links / "nowhere.txt");
  std::filesystem::create_symlink("../files", links / "folder");
  struct row { const char* name; std::string link; std::string error; };
  const row rows[] = {
      {"loop", (links / "loop-a").string(), "저장하지 못했어요: Too many levels of symbolic links"},
      {"folder of the file is missing", (links / "nowhere.txt").string(), "저장할 폴더가 없어요."},
      {"link to a folder", (links / "folder").string(), "저장하지 못했어요: Is a directory"},
  };
  for (const auto& r : rows) {
    auto result = write_text_file(r.link, "text");
    ASSERT_FALSE(result) << r.name;
    EXPECT_EQ(result.error(), r.error) << r.name;
    EXPECT_TRUE(std::filesystem::is_symlink(r.link)) << r.name;
  }
  EXPECT_EQ(entries_in(links), 4u);
  EXPECT_EQ(entries_in(files), 0u);
}

// The temporary file is named after the target; a name at the system's limit must still save.
TEST(WriteTextFile, NamesUpToTheLimitSave) {
  temp_dir dir;
  std::string hangul;
  for (int i = 0; i < 85; ++i) hangul += "가";  // 255 bytes, three to a character
  struct row { const char* name; std::string file; };
  const row rows[] = {
      {"254 bytes", std::string(250, 'a') + ".txt"},
      {"255 bytes", std::string(251, 'b') + ".txt"},
      {"255 bytes of Hangul", hangul},
  };
  for (const auto& r : rows) {
    auto path = (dir / r.file).string();
    EXPECT_EQ(write_text_file(path, r.name), "저장했어요: " + path) << r.name;
    EXPECT_EQ(read_bytes(path), r.name) << r.name;
  }
  EXPECT_EQ(entries_in(dir.path()), 3u) << "no temporary file is left behind";
}

// Past the limit the rename is the step that fails, after the temporary file was written.
TEST(WriteTextFile, AFailedSaveLeavesNoTemporaryFile) {
  temp_dir dir;
  auto result = write_text_file((dir / std::string(256, 'c')).string(), "text");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "저장하지 못했어요: File name too long");
  EXPECT_EQ(entries_in(dir.path()), 0u);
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
