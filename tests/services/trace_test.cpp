#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../support/clock_fixture.hpp"
#include "recording.hpp"
#include "services/trace/trace.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using trace::file_time;
using trace::ticks_per_day;
using namespace std::chrono;

constexpr file_time hour = ticks_per_day / 24;
const file_time now = trace::to_file_time(testing::kst(2025y / March / 10d, 15h));

void touch(const fs::path& p, file_time t) {
  fs::create_directories(p.parent_path());
  testing::write_text(p, "x");
  testing::set_mtime(p, trace::to_time_point(t));
}

trace::TraceFolder folder_with(std::vector<file_time> times) {
  trace::TraceFolder f{"문서/과제", "과제", "/d/과제", {}};
  for (std::size_t i = 0; i < times.size(); ++i)
    f.files.push_back({fmt::format("f{}.txt", i), fmt::format("/d/과제/f{}.txt", i), times[i]});
  return f;
}

struct age_case {
  const char* name;
  file_time age;
  const char* state;
  std::int64_t days;
  const char* status;
};

class TraceAge : public ::testing::TestWithParam<age_case> {
  testing::local_clock clock;
};

TEST_P(TraceAge, StateFromTheNewestFile) {
  const auto& c = GetParam();
  auto work = trace::summarize_folder(folder_with({now - 40 * ticks_per_day, now - c.age}), now);
  ASSERT_TRUE(work);
  EXPECT_EQ(work->first.state, c.state);
  EXPECT_EQ(work->first.days, c.days);
  EXPECT_EQ(work->first.status, c.status);
  EXPECT_EQ(work->first.count, 2u);
  EXPECT_EQ(work->first.files.at(0).name, "f1.txt");  // newest first
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, TraceAge,
    ::testing::Values(age_case{"hours_71", 71 * hour, "active", 2, "진행 중"},
                      age_case{"hours_72", 72 * hour, "paused", 3, "3일 멈춤"},
                      age_case{"just_under_22_days", 22 * ticks_per_day - 1, "paused", 21, "21일 멈춤"},
                      age_case{"days_22", 22 * ticks_per_day, "done", 22, "끝남"},
                      age_case{"in_the_future", -5 * hour, "active", 0, "진행 중"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceSummary, OneFileIsNoWorkAndEnglishStatuses) {
  testing::local_clock clock;
  EXPECT_FALSE(trace::summarize_folder(folder_with({now}), now));
  ui_english = true;
  auto paused = trace::summarize_folder(folder_with({now - 5 * ticks_per_day, now - 6 * ticks_per_day}), now);
  EXPECT_EQ(paused->first.status, "Paused 5d");
  auto old = trace::summarize_folder(folder_with({now - 400 * ticks_per_day, std::numeric_limits<file_time>::min()}), now);
  EXPECT_EQ(old->first.status, "Done");
  auto files = trace::summarize_folder(folder_with({now - 1, now - 2, now - 3, now - 4}), now);
  EXPECT_EQ(files->first.files.size(), 3u);
  EXPECT_EQ(files->first.count, 4u);
}

struct label_case {
  const char* name;
  file_time at;
  bool prefix;
  bool english;
  const char* label;
};

class TraceTimeLabel : public ::testing::TestWithParam<label_case> {
  testing::local_clock clock;
};

TEST_P(TraceTimeLabel, ShortLocalLabels) {
  const auto& c = GetParam();
  ui_english = c.english;
  EXPECT_EQ(trace::time_label(c.at, c.prefix, now), c.label);
}

// now is 15:00 on 10 March in Korea.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceTimeLabel,
    ::testing::Values(label_case{"today_plain", now - 55 * hour / 60, false, false, "14:05"},
                      label_case{"today_prefixed", now - 55 * hour / 60, true, false, "오늘 14:05"},
                      label_case{"today_english", now - 15 * hour, true, true, "Today 00:00"},
                      label_case{"yesterday", now - 15 * hour - 1, false, false, "어제"},
                      label_case{"yesterday_english", now - 20 * hour, true, true, "Yesterday"},
                      label_case{"older", now - 9 * ticks_per_day, true, false, "03/01"},
                      label_case{"tomorrow", now + ticks_per_day, true, false, "03/11"}),
    [](const auto& info) { return std::string(info.param.name); });

// A generated tree under one root.
class TraceTree : public ::testing::Test {
 protected:
  testing::local_clock clock;
  testing::temp_folder dir;
  fs::path root = dir.path / "Documents";
  std::vector<trace::Work> scan() { return trace::scan_works({{"문서", root}}, now); }
  const trace::Work* find(const std::vector<trace::Work>& works, std::string_view folder) {
    for (const auto& w : works)
      if (w.folder == folder) return &w;
    return nullptr;
  }
};

TEST_F(TraceTree, SkipsNamesLinksAndDepth) {
  for (const char* name : {"a.txt", "b.md", "~$lock.docx", "run.LOG", ".hidden"}) touch(root / name, now - hour);
  for (const char* skipped : {"Node_Modules", ".git", "BUILD", "$RECYCLE.BIN", "~tmp"})
    for (const char* name : {"x.js", "y.js"}) touch(root / skipped / name, now - hour);
  for (const char* name : {"x.c", "y.c"}) touch(root / "builds" / name, now - hour);
  for (const char* name : {"x.c", "y.c"}) touch(root / "one" / "two" / "three" / name, now - hour);
  for (const char* name : {"x.c", "y.c"}) touch(root / "one" / "two" / "three" / "four" / name, now - hour);
  // A link loop and a linked file: neither is followed nor counted.
  fs::create_directory_symlink("..", root / "one" / "loop");
  fs::create_symlink(root / "a.txt", root / "builds" / "link.txt");
  touch(dir.path / "outside" / "o1.txt", now);
  touch(dir.path / "outside" / "o2.txt", now);
  fs::create_directory_symlink(dir.path / "outside", root / "outside");

  auto works = scan();
  ASSERT_EQ(works.size(), 3u);
  auto top = find(works, "문서");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->title, "문서");
  EXPECT_EQ(top->count, 2u);  // the lock file, the log and the hidden file are not kept
  EXPECT_EQ(find(works, "문서/builds")->count, 2u);
  EXPECT_EQ(find(works, "문서/builds")->title, "builds");
  EXPECT_TRUE(find(works, "문서/one/two/three"));
  EXPECT_FALSE(find(works, "문서/one/two/three/four"));
}

TEST_F(TraceTree, TwelveWorksPausedFirstNewestFirst) {
  for (int i = 0; i < 13; ++i) {
    // 0..4 active, 5..9 paused, 10..12 done, ages growing with i
    const file_time age = i < 5 ? i * hour : i < 10 ? (i - 1) * ticks_per_day : (20 + i) * ticks_per_day;
    for (const char* name : {"a.txt", "b.txt"}) touch(root / fmt::format("w{:02}", i) / name, now - age);
  }
  auto works = scan();
  ASSERT_EQ(works.size(), 12u);
  std::vector<std::string> titles;
  for (const auto& w : works) titles.push_back(w.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"w05", "w06", "w07", "w08", "w09", "w00", "w01", "w02", "w03", "w04",
                                              "w10", "w11"}));
}

TEST_F(TraceTree, TheBudgetEndsTheWalkMidFolder) {
  for (int i = 0; i < 10; ++i) touch(root / fmt::format("f{}.txt", i), now - hour);
  for (const char* name : {"x.c", "y.c"}) touch(root / "sub" / name, now - hour);
  std::vector<trace::TraceFolder> folders;
  std::size_t budget = 4;
  trace::walk_folder(root.string(), "문서", "문서", 0, folders, budget);
  EXPECT_EQ(budget, 0u);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_LE(folders[0].files.size(), 4u);  // what was read before the budget ran out
  EXPECT_EQ(folders[0].label, "문서");
}

TEST_F(TraceTree, RootsLeaveOutTheHomeFolderAndAddDevWhenThere) {
  fs::create_directories(root);
  auto roots = trace::trace_roots(root, dir.path, dir.path);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].label, "문서");
  fs::create_directories(dir.path / "dev");
  fs::create_directories(dir.path / "Desktop");
  ui_english = true;
  roots = trace::trace_roots(root, dir.path / "Desktop", dir.path);
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(roots[1].label, "Desktop");
  EXPECT_EQ(roots[2].label, "~/dev");
  EXPECT_EQ(roots[2].path, dir.path / "dev");
}

TEST_F(TraceTree, WorkJsonKeepsFieldOrder) {
  trace::Work w{"t", "f", "/p", 2, 3, "paused", "3일 멈춤", "어제", {{"n", "/p/n", "03/01"}}};
  EXPECT_EQ(trace::work_json(w).dump(),
            R"({"title":"t","folder":"f","path":"/p","count":2,"days":3,"state":"paused","status":"3일 멈춤",)"
            R"("last":"어제","files":[{"name":"n","path":"/p/n","when":"03/01"}]})");
}

}  // namespace
}  // namespace corvane
