// The plan's usage from Codex's session logs, on log trees generated in a folder of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "agent/codex/usage.hpp"
#include "tools/contract/tool_call.hpp"
#include "../tools/support.hpp"

namespace corvane::codex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string thread = "0199a213-81c0-7800-8aa1-bbab2a035a53";

std::string rate_line(json primary, json secondary) {
  json limits = json::object();
  if (!primary.is_null()) limits["primary"] = {{"used_percent", primary}, {"window_minutes", 300}};
  if (!secondary.is_null()) limits["secondary"] = {{"used_percent", secondary}, {"window_minutes", 10080}};
  return json{{"type", "event_msg"}, {"payload", {{"type", "token_count"}, {"rate_limits", limits}}}}.dump() + "\n";
}

std::string crlf(std::string line) { return line.insert(line.size() - 1, "\r"); }

// A line that names rate_limits around arrays nested `levels` deep.
std::string nested_line(std::size_t levels) {
  return R"({"rate_limits":0,"a":)" + std::string(levels, '[') + std::string(levels, ']') + "}\n";
}

class CodexUsage : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  fs::path sessions = temp.path / "sessions";

  fs::path write(const fs::path& relative, const std::string& text) {
    fs::path path = sessions / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::optional<double> read(std::optional<std::string> id = std::nullopt) { return read_codex_usage(sessions, id); }
};

TEST_F(CodexUsage, TheNewestUsableRateLimitLineDecides) {
  struct row {
    const char* name;
    std::string log;
    std::optional<double> pct;
  };
  const std::string meta = R"({"type":"session_meta","payload":{"id":"x"}})" "\n";
  const row rows[] = {
      {"the larger window, rounded", meta + rate_line(42.4, 77.5), 78.0},
      {"a primary alone", rate_line(12.5, nullptr), 13.0},
      {"a secondary alone", rate_line(nullptr, 3.5), 4.0},
      {"integers", rate_line(7, 2), 7.0},
      {"the last line wins", rate_line(90, 1) + rate_line(10, 20), 20.0},
      {"a broken newest line falls back to an earlier one", rate_line(30, 1) + R"({"rate_limits":{"primary":)" "\n", 30.0},
      {"windows without numbers are passed over", rate_line(55, 1) + rate_line("high", "low"), 55.0},
      {"CRLF line ends and no final line feed", crlf(rate_line(1, 2)) + meta.substr(0, meta.size() - 1), 2.0},
      {"nested deeper in another member",
       R"({"a":{"b":[1,{"rate_limits":{"primary":{"used_percent":64}}}]}})" "\n", 64.0},
      {"a rate_limits that is no object is passed over for one further in",
       R"({"a":{"rate_limits":5},"b":{"rate_limits":{"secondary":{"used_percent":21}}}})" "\n", 21.0},
      {"a line nested 30,000 deep is passed over unread", rate_line(30, 1) + nested_line(30000), 30.0},
      {"invalid UTF-8 around the line", "\xff\xfe garbage\n" + rate_line(33, 0) + "\xc3\n", 33.0},
      {"no rate-limit line", meta, std::nullopt},
      {"an empty log", "", std::nullopt},
  };
  for (const row& r : rows) {
    fs::remove_all(sessions);
    write("2026/12/14/rollout-2026-12-14T10-00-00-" + thread + ".jsonl", r.log);
    EXPECT_EQ(read(thread), r.pct) << r.name;
  }
}

TEST_F(CodexUsage, WithoutLogsThereIsNoFigure) {
  EXPECT_EQ(read(), std::nullopt);  // no folder
  fs::create_directories(sessions);
  EXPECT_EQ(read(thread), std::nullopt);  // an empty one
  write("2026/12/14/rollout-a.JSONL", rate_line(50, 50));  // upper case: not a log
  write("2026/12/14/rollout-a.json", rate_line(50, 50));
  EXPECT_EQ(read(), std::nullopt);
  // A log that cannot be opened: a link to nothing, met first.
  fs::create_symlink(temp.path / "gone.jsonl", sessions / "2026/12/14/rollout-z.jsonl");
  write("2026/12/14/rollout-b.jsonl", rate_line(50, 50));
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_EQ(read(thread), std::nullopt);  // no name holds the id: the first log met
}

TEST_F(CodexUsage, TheLogOfTheThreadIsReadElseTheNewest) {
  write("2026/12/13/rollout-2026-12-13T09-00-00-" + thread + ".jsonl", rate_line(11, 0));
  write("2026/12/14/rollout-2026-12-14T08-00-00-aaaa.jsonl", rate_line(22, 0));
  write("2026/12/14/rollout-2026-12-14T07-00-00-bbbb.jsonl", rate_line(33, 0));
  write("2025/01/01/rollout-2025-01-01T00-00-00-cccc.jsonl", rate_line(44, 0));
  EXPECT_EQ(read(thread), 11.0);  // older, but its own
  EXPECT_EQ(read("0199a213-0000-0000-0000-000000000000"), 22.0);  // no such log: the newest
  EXPECT_EQ(read(), 22.0);
  // Folders more than four levels down are never looked into.
  fs::remove_all(sessions);
  write("a/b/c/d/rollout-" + thread + ".jsonl", rate_line(5, 0));
  EXPECT_EQ(read(thread), 5.0);
  fs::remove_all(sessions);
  write("a/b/c/d/e/rollout-" + thread + ".jsonl", rate_line(5, 0));
  EXPECT_EQ(read(thread), std::nullopt);
}

TEST_F(CodexUsage, OnlyTheLast64KiBAreRead) {
  std::string early = rate_line(40, 0);
  std::string log = early + std::string(100'000 - early.size() - 1, 'x') + "\n";
  write("rollout-" + thread + ".jsonl", log);
  EXPECT_EQ(read(thread), std::nullopt);  // its one rate-limit line lies in the first 30,000 bytes

  // A line that the cut starts inside is not read; one that starts after it is.
  std::string late = rate_line(60, 0);
  log = std::string(100'000, 'y') + "\n" + late;
  write("rollout-" + thread + ".jsonl", log);
  EXPECT_EQ(read(thread), 60.0);
}

TEST_F(CodexUsage, TheSearchStopsAfter3000EntriesAndReadsTheFirstLogMet) {
  // Names that sort first in the newest-first order: all of them are looked at before the log
  // of the thread, which sorts last.
  write("0000-rollout-" + thread + ".jsonl", rate_line(99, 0));
  write("z-first.jsonl", rate_line(12, 0));
  for (int i = 0; i < 3000; ++i) std::ofstream(sessions / ("y-" + std::to_string(100000 + i) + ".txt"));
  EXPECT_EQ(read(thread), 12.0);
  // Under the budget the thread's log is found.
  for (int i = 0; i < 10; ++i) fs::remove(sessions / ("y-" + std::to_string(100000 + i) + ".txt"));
  EXPECT_EQ(read(thread), 99.0);
}

TEST(CodexUsageParts, FoldersListNewestFirstByName) {
  testing::temp_folder temp;
  for (const char* name : {"2025", "2026", "rollout-b.jsonl", "rollout-a.jsonl", "rollout-a.jsonl.x"})
    std::ofstream(temp.path / name);
  std::vector<std::string> names;
  for (const auto& path : list_dir_sorted(temp.path)) names.push_back(path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"rollout-b.jsonl", "rollout-a.jsonl.x", "rollout-a.jsonl", "2026", "2025"}));
  EXPECT_TRUE(list_dir_sorted(temp.path / "none").empty());
  EXPECT_EQ(find_rate_limits(json::parse(R"([{"x":1},{"rate_limits":"no"},[{"rate_limits":{"p":1}}]])"))->dump(),
            R"({"p":1})");
  EXPECT_EQ(find_rate_limits(json(5)), nullptr);
}

}  // namespace
}  // namespace corvane::codex
