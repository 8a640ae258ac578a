#include "tools/bodies/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <fmt/format.h>
#include <sstream>
#include <vector>

#include "base/utf8.hpp"
#include "tests/support/clock_fixture.hpp"
#include "temp_dir.hpp"

namespace corvane {
namespace {

using namespace testing;

class FindFiles : public ::testing::Test {
 protected:
  local_clock clock_;
  temp_dir root_;
  const system_clock::time_point now_ = kst(2024y / March / 15, 10h, 30min);
  std::vector<std::filesystem::path> roots_{root_.path()};

  // A file under the root, written `age` before now.
  std::string file(const std::string& relative, system_clock::duration age = 48h) {
    auto path = root_ / relative;
    write_bytes(path, "x");
    set_mtime(path, now_ - age);
    return path.string();
  }

  std::string find(std::string_view query, std::optional<std::uint64_t> since = {},
                   std::optional<std::string_view> ext = {}) {
    return find_files_blocking(query, since, ext, roots_, now_);
  }

  // The paths of the answer's lines, in order.
  std::vector<std::string> found(std::string_view query, std::optional<std::uint64_t> since = {},
                                 std::optional<std::string_view> ext = {}) {
    std::vector<std::string> paths;
    std::istringstream lines(find(query, since, ext));
    for (std::string line; std::getline(lines, line);) {
      auto open = line.rfind(" (");
      if (open != std::string::npos && line.starts_with("/")) paths.push_back(line.substr(0, open));
    }
    std::ranges::sort(paths);
    return paths;
  }
};

TEST_F(FindFiles, QueryMatchesCaseBlindWithOrWithoutBlanks) {
  auto spaced = file("Report 2024.txt");
  auto joined = file("report2024.docx");
  auto inside = file("sub/myREPORT 2024final.md");
  file("report_2024.txt");
  file("2024 report.txt");
  std::vector<std::string> expected{spaced, inside, joined};
  std::ranges::sort(expected);
  EXPECT_EQ(found("  Report 2024 "), expected);
}

TEST_F(FindFiles, QueryMatchesKoreanAndWideBlanks) {
  auto korean = file("회의 자료.hwp");
  EXPECT_EQ(found("회의\u3000자료"), std::vector<std::string>{korean});
  EXPECT_EQ(found("회의자료"), std::vector<std::string>{korean});
}

// Plain ASCII names are matched on their own bytes, any other through the Unicode lower-casing:
// both must give what the lower-cased name, with and without its white space, holds.
TEST_F(FindFiles, NamesMatchAlikeWhateverTheirCharacters) {
  struct row {
    const char* name;
    const char* query;
    const char* ext;  // null: none
    bool hit;
  };
  const row rows[] = {
      {"REPORTfinal.TXT", "report final", nullptr, true},  // blanks of the query dropped
      {"a\tb\vc.txt", "abc", nullptr, true},              // control blanks of the name dropped
      {"a_b.txt", "a b", nullptr, false},
      {"Q3 PLAN.Md", "", "MD", true},
      {"Q3 PLAN.Md", "q3  plan", "txt", false},
      {"\xE2\x84\xAA" "ey.txt", "KEY", nullptr, true},  // KELVIN SIGN lower-cases to an ASCII k
      {"\xE2\x84\xAA" "ey.txt", "", "TXT", true},
      {"\xFF\xFE 보고서.hwp", "보고서", "hwp", true},        // invalid bytes stand for U+FFFD
      {"Über Plan.pdf", "über\u3000plan", "pdf", true},
      {"Über Plan.pdf", "uber", nullptr, false},
  };
  for (const row& r : rows) {
    temp_dir folder;
    roots_ = {folder.path()};
    write_bytes(folder / r.name, "x");
    auto ext = r.ext ? std::optional<std::string_view>(r.ext) : std::nullopt;
    const std::string answer = find_files_blocking(r.query, {}, ext, roots_, now_);
    EXPECT_EQ(answer.starts_with(utf8::lossy((folder / r.name).string()) + " ("), r.hit) << r.name << " / " << r.query << " → " << answer;
  }
}

TEST_F(FindFiles, ExtensionKeyIgnoresLeadingDotsAndCase) {
  auto pdf = file("a.pdf");
  auto upper = file("b.PDF");
  file("c.pdf.txt");
  file("pdf");
  std::vector<std::string> both{pdf, upper};
  for (std::string_view ext : {"pdf", ".pdf", "..pdf", "PDF"}) EXPECT_EQ(found("", {}, ext), both) << ext;
  EXPECT_EQ(found("", {}, "txt"), std::vector<std::string>{(root_ / "c.pdf.txt").string()});
  EXPECT_EQ(find("", {}, ""), "찾는 파일이 없어요.");
}

TEST_F(FindFiles, DotNamesLinksAndSkippedFoldersAreLeftOut) {
  file(".hidden.txt");
  file(".config/inside.txt");
  file("node_modules/pkg/index.txt");
  file("Build/out.txt");
  file("deep/__PYCACHE__/x.txt");
  auto kept = file("src/main.txt");
  std::filesystem::create_directory_symlink(root_ / "src", root_ / "linked");
  std::filesystem::create_symlink(root_ / "src" / "main.txt", root_ / "link.txt");
  EXPECT_EQ(found("txt"), std::vector<std::string>{kept});
}

TEST_F(FindFiles, FiveFolderLevelsDeepAndNoDeeper) {
  auto five = file("1/2/3/4/5/five.txt");
  file("1/2/3/4/5/6/six.txt");
  EXPECT_EQ(found(".txt"), std::vector<std::string>{five});
}

TEST_F(FindFiles, SinceDaysKeepsFilesWrittenAtOrAfterTheCutoff) {
  auto fresh = file("fresh.txt", 1h);
  auto edge = file("edge.txt", 3 * 24h);
  file("old.txt", 3 * 24h + 1s);
  std::vector<std::string> expected{edge, fresh};
  EXPECT_EQ(found("", 3), expected);
  EXPECT_EQ(find("", 0), "찾는 파일이 없어요.");
  // A span reaching past the clock's range lets every file through instead of failing.
  EXPECT_EQ(found("", UINT64_MAX).size(), 3u);
  EXPECT_EQ(found("", 400'000'000'000ull).size(), 3u);
}

TEST_F(FindFiles, NewestFirstWithTimeLabels) {
  file("older.txt", 72h);
  file("yesterday.txt", 20h);  // 03/14 14:30
  file("today.txt", 2h);       // 08:30
  EXPECT_EQ(find("txt"), fmt::format("{} (오늘 08:30)\n{} (어제)\n{} (03/12)", (root_ / "today.txt").string(),
                                     (root_ / "yesterday.txt").string(), (root_ / "older.txt").string()));
}

TEST_F(FindFiles, ThirtyLinesThenACountOfTheRest) {
  for (int i = 0; i < 30; ++i) file(fmt::format("f{:02}.txt", i), std::chrono::hours(i + 1));
  auto thirty = find("");
  EXPECT_EQ(std::ranges::count(thirty, '\n'), 29);
  EXPECT_EQ(thirty.find("그 밖에"), std::string::npos);
  file("f30.txt", 100h);
  auto more = find("");
  EXPECT_EQ(std::ranges::count(more, '\n'), 30);
  EXPECT_TRUE(more.ends_with("\n… 그 밖에 1개 더 (더 좁혀서 찾아보세요)"));
  EXPECT_EQ(more.find("f30.txt"), std::string::npos) << "the oldest hit is the one left out";
}

TEST_F(FindFiles, RootsAreWalkedInOrderAndMissingOnesPassedOver) {
  temp_dir second;
  write_bytes(second / "same.txt", "x");
  set_mtime(second / "same.txt", now_ - 1h);
  auto first = file("same.txt", 1h);
  roots_ = {root_ / "missing", root_.path(), second.path()};
  EXPECT_EQ(find("same"), fmt::format("{} (오늘 09:30)\n{} (오늘 09:30)", first, (second / "same.txt").string()));
}

// n files named by number, made quickly.
void many_files(const std::filesystem::path& folder, int n) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < n; ++i) ::close(::openat(dir, std::to_string(i).c_str(), O_WRONLY | O_CREAT, 0644));
  ::close(dir);
}

// 60,000 entries in all, shared evenly among the roots: a huge first folder neither hides the
// folders after it nor passes for "no such file"; what the later folders leave goes back to the
// ones that ran out, whose walks go on where they stopped; where the walk stopped is said.
TEST_F(FindFiles, EachRootHasItsShareAndAStopIsSaid) {
  temp_dir small, big;
  std::filesystem::create_directories(root_ / "a/b");
  many_files(root_ / "a/b", 30005);
  file("top.txt");
  file("a/side.txt");
  write_bytes(small / "wanted.txt", "x");
  set_mtime(small / "wanted.txt", now_ - 1h);
  write_bytes(small / "other.txt", "x");
  set_mtime(small / "other.txt", now_ - 3h);
  // The small folder needs 2 of its 30,000 entries: the first root gets the rest and is walked
  // to its end, every file of it once.
  roots_ = {root_.path(), small.path()};
  EXPECT_EQ(find("wanted"), fmt::format("{} (오늘 09:30)", (small / "wanted.txt").string()));
  EXPECT_EQ(find("zzz"), "찾는 파일이 없어요.");
  EXPECT_TRUE(find("").ends_with("\n… 그 밖에 29979개 더 (더 좁혀서 찾아보세요)")) << find("");

  // 20,000 each; the small folder leaves 19,998, which the two that ran out share.
  many_files(big.path(), 30005);
  roots_ = {root_.path(), big.path(), small.path()};
  EXPECT_EQ(find("zzz"), fmt::format("살펴본 곳에는 찾는 파일이 없어요.\n… 항목이 많아서 끝까지 찾지 못하고 멈췄어요: {}에서 "
                                     "29999개, {}에서 29999개 항목까지 봤어요.",
                                     root_.path().string(), big.path().string()));
  // Nothing is left over: each keeps its share (two of the first root's are its folders).
  roots_ = {root_.path(), big.path()};
  EXPECT_TRUE(find("").ends_with(fmt::format(
      "\n… 그 밖에 59968개 더 (더 좁혀서 찾아보세요)\n… 항목이 많아서 끝까지 찾지 못하고 멈췄어요: {}에서 30000개, {}에서 "
      "30000개 항목까지 봤어요.",
      root_.path().string(), big.path().string())));
}

TEST_F(FindFiles, NothingFound) {
  file("a.txt");
  EXPECT_EQ(find("zzz"), "찾는 파일이 없어요.");
  roots_.clear();
  EXPECT_EQ(find(""), "찾는 파일이 없어요.");
}

}  // namespace
}  // namespace corvane
