#include "tools/bodies/command.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "temp_dir.hpp"
#include "tests/support/eventually.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

const std::string cut_note = "\n… (출력이 길어서 잘랐어요)";

TEST(RunCommand, Results) {
  struct row { const char* name; std::string command; bool failed; std::string text; };
  const row rows[] = {
      {"blank", " \t\n ", true, "실행할 명령이 비었어요."},
      {"korean echo", "echo 안녕", false, "안녕\n"},
      {"exit code", "echo partial; exit 3", true, "실패했어요 (코드 3).\npartial\n"},
      {"exit code 255", "exit 255", true, "실패했어요 (코드 255).\n"},
      {"killed by a signal", "kill -9 $$", true, "실패했어요 (코드 137).\n"},
      {"no output", "true", false, "끝났어요 (출력 없음)."},
      {"blank output", "printf '  \\n\\t'", false, "끝났어요 (출력 없음)."},
      {"stdout before stderr", "echo err >&2; echo out", false, "out\nerr\n"},
      {"invalid bytes", "printf 'a\\377b'", false, "a\uFFFDb"},
      {"stdin is empty", "cat", false, "끝났어요 (출력 없음)."},
      {"passed raw to the shell", "printf '%s|' \"a b\" 'c'", false, "a b|c|"},
      {"missing program", "no-such-program-here", true,
       "실패했어요 (코드 127).\n/bin/sh: 1: no-such-program-here: not found\n"},
      {"holds NUL", std::string("echo a\0b", 8), true, "실행하지 못했어요: Invalid argument"},
  };
  for (const auto& r : rows) {
    auto result = run_command_blocking(r.command);
    EXPECT_EQ(result.failed, r.failed) << r.name;
    EXPECT_EQ(result.text, r.text) << r.name;
  }
}

TEST(RunCommand, CapsStandardOutputAndCutsTheText) {
  auto result = run_command_blocking("head -c 20000 /dev/zero | tr '\\0' a");
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.text, std::string(8192, 'a') + cut_note);
}

TEST(RunCommand, CutsBeforeACharacterThatCrossesTheLimit) {
  // 8191 ASCII bytes, then a three-byte character over bytes 8192..8194.
  auto result = run_command_blocking("head -c 8191 /dev/zero | tr '\\0' a; printf '한글'");
  EXPECT_EQ(result.text, std::string(8191, 'a') + cut_note);
}

TEST(RunCommand, KeepsAtMost16KiBOfStdoutThen8KiBOfStderr) {
  // The cut of the text hides the caps, so count what each stream gave before the note:
  // 16384 bytes of stdout fill the whole text, none of stderr shows.
  auto result = run_command_blocking("head -c 30000 /dev/zero | tr '\\0' o; head -c 30000 /dev/zero | tr '\\0' e >&2");
  EXPECT_EQ(result.text, std::string(8192, 'o') + cut_note);
  auto small = run_command_blocking("printf out; head -c 9000 /dev/zero | tr '\\0' e >&2");
  EXPECT_EQ(small.text, "out" + std::string(8189, 'e') + cut_note);
}

TEST(RunCommand, ALotOnBothStreamsDoesNotStall) {
  // Far more than a pipe holds on each stream, written alternately: a reader that took the
  // streams one after the other would leave the child blocked on stderr until the time limit.
  auto result = run_command_blocking(
      "i=0; while [ $i -lt 16 ]; do head -c 65536 /dev/zero >&2; head -c 65536 /dev/zero; i=$((i+1)); done; "
      "echo done >&2",
      10s);
  EXPECT_FALSE(result.failed) << result.text.substr(0, 80);
}

TEST(RunCommand, TimeLimitStopsTheCommandWithWhatItPrinted) {
  auto result = run_command_blocking("echo first; sleep 30; echo never", 1500ms);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.text, "30초가 지나서 멈췄어요.\nfirst\n");
}

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

TEST(RunCommand, TimeLimitEndsTheWholeProcessGroup) {
  testing::temp_dir dir;
  auto pid_file = (dir / "pid").string();
  auto result = run_command_blocking("sleep 60 & echo $! > " + pid_file + "; wait", 1500ms);
  EXPECT_TRUE(result.failed);
  pid_t grandchild = 0;
  std::ifstream(pid_file) >> grandchild;
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(testing::eventually([grandchild] { return !process_alive(grandchild); }, 1s))
      << "the command's grandchild outlived its time limit";
}

TEST(RunCommand, ABackgroundProcessHoldingThePipesDoesNotHoldTheCall) {
  testing::temp_dir dir;
  auto pid_file = (dir / "pid").string();
  auto result = run_command_blocking("sleep 20 & echo $! > " + pid_file + "; echo started", 5s);
  EXPECT_FALSE(result.failed) << result.text;
  EXPECT_EQ(result.text, "started\n");
  pid_t background = 0;
  std::ifstream(pid_file) >> background;
  if (background > 0) kill(background, SIGKILL);
}

TEST(RunCommand, RunsInAUtf8Locale) {
  const char* saved = std::getenv("LC_ALL");
  std::string restore = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  auto result = run_command_blocking("printf %s \"$LC_ALL\"");
  if (saved) setenv("LC_ALL", restore.c_str(), 1);
  else unsetenv("LC_ALL");
  EXPECT_EQ(result.text, "C.UTF-8");
}

}  // namespace
}  // namespace corvane
