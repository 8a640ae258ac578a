/*
 * Builds small real folders and compares the text list_folder returns for them, which pins order,
 * units, line breaks and wording together. Folders come before files, and each file carries its
 * size. A path that cannot be listed gives an error string ending in the system's reason. Every
 * case makes its own temp_dir, so no state passes between tests.
 */
#include "tools/bodies/listing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include "temp_dir.hpp"

namespace corvane {
namespace {

using testing::temp_dir;
using testing::write_bytes;

TEST(ListFolder, EmptyFolder) {
  temp_dir dir;
  EXPECT_EQ(list_folder(dir.str()), "빈 폴더예요.");
}

TEST(ListFolder, FoldersFirstThenFilesByLowerCasedName) {
  temp_dir dir;
  write_bytes(dir / "b.txt", std::string(10, 'x'));
  write_bytes(dir / "a.txt", std::string(2048, 'x'));
  std::filesystem::create_directory(dir / "B");
  std::filesystem::create_directory(dir / "A");
  EXPECT_EQ(list_folder(dir.str()), "[폴더] A\n[폴더] B\na.txt (2KB)\nb.txt (10B)");
}

TEST(ListFolder, NamesCompareCaseBlindWithPrefixFirst) {
  temp_dir dir;
  // ALPHA is a prefix of alpha2 and goes first; the bytes of É lie above ASCII, so it lands after
  // Zeta.
  for (const char* name : {"Zeta", "alpha2", "ALPHA", "Éclair", "beta"}) write_bytes(dir / name, "");
  EXPECT_EQ(list_folder(dir.str()), "ALPHA (0B)\nalpha2 (0B)\nbeta (0B)\nZeta (0B)\nÉclair (0B)");
}

TEST(ListFolder, SizeUnits) {
  struct row { std::uintmax_t size; const char* text; };
  // KB is cut to a whole number, so 1048575 / 1024 = 1023.99 shows as 1023KB; MB and GB keep one
  // decimal, as in 1572864 / 1048576 = 1.5.
  const row rows[] = {{0, "0B"},          {1023, "1023B"},        {1024, "1KB"},
                      {1048575, "1023KB"}, {1048576, "1.0MB"},     {1572864, "1.5MB"},
                      {1073741824, "1.0GB"}, {5368709120, "5.0GB"}};
  for (const auto& r : rows) {
    temp_dir dir;
    write_bytes(dir / "f", "");
    std::filesystem::resize_file(dir / "f", r.size);  // sparse: no real disk use
    EXPECT_EQ(list_folder(dir.str()), fmt::format("f ({})", r.text)) << r.size;
  }
}

TEST(ListFolder, CutsAt200EntriesAndCountsTheRest) {
  temp_dir dir;
  // Padding to three digits makes name order equal number order, so the 200th entry is f199.
  for (int i = 0; i < 205; ++i) write_bytes(dir / fmt::format("f{:03}", i), "");
  auto text = list_folder(dir.str());
  ASSERT_TRUE(text);
  // No newline follows the last line, so 200 entries plus the closing count give 200 newlines.
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 200);
  EXPECT_TRUE(text->starts_with("f000 (0B)\n"));
  EXPECT_TRUE(text->ends_with("f199 (0B)\n… 그 밖에 5개 더"));
}

TEST(ListFolder, LinkToFolderIsListedAsAFileWithItsOwnSize) {
  temp_dir dir;
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  auto size = (dir / "real").string().size();  // a link's own size is its target's length
  EXPECT_EQ(list_folder(dir.str()), fmt::format("[폴더] real\nlink ({}B)", size));
}

TEST(ListFolder, InvalidUtf8NamesAreShownWithReplacements) {
  temp_dir dir;
  write_bytes(dir / "bad\xFFname", "");
  EXPECT_EQ(list_folder(dir.str()), "bad\uFFFDname (0B)");
}

TEST(ListFolder, Refusals) {
  temp_dir dir;
  write_bytes(dir / "file", "x");
  struct row { const char* name; std::string path; const char* reason; };
  // Cut at its NUL, the last path would name the existing folder, so it must fail rather than list
  // that.
  const row rows[] = {
      {"missing", (dir / "missing").string(), "No such file or directory"},
      {"a file", (dir / "file").string(), "Not a directory"},
      {"empty", "", "No such file or directory"},
      {"holds NUL", dir.str() + std::string("\0/x", 3), "Invalid argument"},
  };
  for (const auto& r : rows) {
    auto result = list_folder(r.path);
    ASSERT_FALSE(result) << r.name;
    EXPECT_EQ(result.error(), fmt::format("폴더를 열 수 없어요: {}", r.reason)) << r.name;
  }
}

}  // namespace
}  // namespace corvane
