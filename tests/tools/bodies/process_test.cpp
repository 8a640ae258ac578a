/*
 * Starts real child processes through spawn and run_captured and checks their pipes, surroundings,
 * exit codes and cleanup. With spawn the test reads the pipes and then waits by itself;
 * run_captured does the reading, capping, timing and waiting in one call. A death by signal is
 * reported as 128 plus the signal number. Several tests probe a pid afterwards, since a child must
 * be reaped as well as killed.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// Reads until end of file, which comes only once every write end of the pipe is closed, so a child
// that keeps its output open blocks this. A read error also ends the loop and leaves the text
// gathered so far.
std::string read_all(unique_fd& fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// Both ways of starting a child (posix_spawn, and the fork that asks for the parent-death signal)
// wire the same pipes, folder, environment and group.
class SpawnBothWays : public ::testing::TestWithParam<bool> {};

TEST_P(SpawnBothWays, StandardInputRoundTrip) {
  auto child = spawn({.argv = {"/bin/cat"}, .pipe_stdin = true, .end_with_parent = GetParam()});
  ASSERT_TRUE(child) << child.error();
  const std::string line = "한 줄\n";
  // The line is far smaller than a pipe's buffer, so one write takes it whole.
  ASSERT_EQ(::write(child->stdin_pipe().get(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
  // cat stops only at the end of its input; with this end still open, read_all below would wait
  // forever.
  child->stdin_pipe().reset();
  EXPECT_EQ(read_all(child->stdout_pipe()), line);
  EXPECT_EQ(child->wait(), 0);
}

TEST_P(SpawnBothWays, EnvironmentWorkingFolderAndItsOwnGroup) {
  // Field 5 of /proc/<pid>/stat is the process group, and $$ is the shell's own pid. PATH is
  // passed along with ONLY so that the shell can find cut.
  auto child = spawn({.argv = {"/bin/sh", "-c", "printf '%s|%s|' \"$ONLY\" \"$(pwd)\"; cut -d' ' -f5 /proc/$$/stat"},
                      .working_dir = "/tmp",
                      .environment = std::vector<std::string>{"ONLY=this", "PATH=/usr/bin:/bin"},
                      .end_with_parent = GetParam()});
  ASSERT_TRUE(child) << child.error();
  auto out = read_all(child->stdout_pipe());
  EXPECT_TRUE(out.starts_with("this|/tmp|")) << out;
  EXPECT_EQ(std::stoi(out.substr(out.rfind('|') + 1)), child->pid()) << "the child leads a group of its own";
  EXPECT_EQ(child->wait(), 0);
}

TEST_P(SpawnBothWays, AMissingProgramIsTheSystemsError) {
  auto child = spawn({.argv = {"/nonexistent/program"}, .end_with_parent = GetParam()});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "No such file or directory");
  // The program exists this time, so the error can only come from the working folder.
  auto folder = spawn({.argv = {"/bin/true"}, .working_dir = "/nonexistent/folder", .end_with_parent = GetParam()});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Process, SpawnBothWays, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ending_with_parent" : "plain"; });

// The thread that started the child stands for the app: when it ends, so does the child, even
// though nothing of ours is left to kill it.
TEST(SpawnEndingWithParent, TheKernelKillsTheChildWhenItsStarterEnds) {
  // Kept outside the thread because destroying a child_process kills its child, which would hide
  // whether the kernel did it.
  std::optional<child_process> child;
  std::thread starter([&] {
    auto started = spawn({.argv = {"/bin/sleep", "600"}, .end_with_parent = true});
    if (started) child.emplace(std::move(*started));
  });
  starter.join();
  ASSERT_TRUE(child);
  std::optional<int> code;
  // Polling up to a deadline keeps a surviving child from holding the test for its full 600
  // seconds.
  for (auto deadline = std::chrono::steady_clock::now() + 30s; !code && std::chrono::steady_clock::now() < deadline;) {
    code = child->try_wait();
    if (!code) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(Spawn, Utf8LocaleOnlyWhereItIsMissing) {
  struct row { const char* name; std::vector<std::string> env; const char* seen; };
  // LC_ALL outranks LC_CTYPE, which outranks LANG. A non-UTF-8 LC_ALL must therefore be replaced
  // itself, while otherwise setting LC_CTYPE is enough and LANG stays. In the last row the UTF-8
  // LANG does not help, because LC_CTYPE overrides it.
  const row rows[] = {
      {"C locale", {"LC_ALL=C"}, "LC_ALL=C.UTF-8 LC_CTYPE= LANG="},
      {"nothing set", {}, "LC_ALL= LC_CTYPE=C.UTF-8 LANG="},
      {"already UTF-8", {"LANG=ko_KR.UTF-8"}, "LC_ALL= LC_CTYPE= LANG=ko_KR.UTF-8"},
      {"latin-1 ctype", {"LC_CTYPE=de_DE.ISO-8859-1", "LANG=en_US.utf8"}, "LC_ALL= LC_CTYPE=C.UTF-8 LANG=en_US.utf8"},
  };
  for (const auto& r : rows) {
    auto run = run_captured({.argv = {"/bin/sh", "-c", "printf 'LC_ALL=%s LC_CTYPE=%s LANG=%s' \"$LC_ALL\" \"$LC_CTYPE\" \"$LANG\""},
                             .environment = r.env, .utf8_locale = true},
                            {.stdout_cap = 1000, .stderr_cap = 1000});
    ASSERT_TRUE(run) << r.name;
    EXPECT_EQ(run->out, r.seen) << r.name;
  }
}

TEST(Spawn, DroppingAChildKillsAndReapsIt) {
  pid_t pid = 0;
  {
    auto child = spawn({.argv = {"/bin/sleep", "60"}});
    ASSERT_TRUE(child);
    pid = child->pid();
  }
  // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so -1
  // shows that it was reaped too.
  EXPECT_EQ(::kill(pid, 0), -1) << "neither running nor left as a zombie";
}

// Running and not a zombie waiting for whoever inherited it.
bool alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name stands in parentheses and may itself hold spaces or a ')', so the search is
  // for the last one. In "12 (sleep) S" the state letter is two characters after it.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(Spawn, KillingTheTreeEndsDescendantsThatLeftTheGroup) {
  // A sleeper in the child's group, one in a session of its own, and one started by that one.
  auto child = spawn({.argv = {"/bin/sh", "-c",
                               "sleep 60 & echo $!; setsid sh -c 'sleep 60 & echo $!; echo $$; wait' & wait"}});
  ASSERT_TRUE(child) << child.error();
  std::vector<int> pids;
  std::string out;
  char buffer[256];
  // Output can arrive in pieces, so the whole text is parsed anew after each read, and a last line
  // without its newline is left for the next round.
  while (pids.size() < 3) {
    ssize_t n = ::read(child->stdout_pipe().get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    out.append(buffer, static_cast<std::size_t>(n));
    pids.clear();
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      pids.push_back(std::stoi(out.substr(start, end - start)));
  }
  for (int pid : pids) EXPECT_TRUE(alive(pid)) << pid;
  child->kill_tree();
  EXPECT_EQ(child->wait(), 128 + SIGKILL);
  for (int pid : pids) {
    // These are not direct children, so wait cannot collect them; each gets up to 200 x 10 ms = 2
    // s to disappear.
    for (int i = 0; i < 200 && alive(pid); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(alive(pid)) << pid;
  }
}

TEST(RunCaptured, KeepsTheCapsAndTheExitCode) {
  // Both outputs exceed their caps, 10 bytes against 4 and 6 against 2, yet the child must still
  // reach its own exit 4.
  auto run = run_captured({.argv = {"/bin/sh", "-c", "printf 1234567890; printf abcdef >&2; exit 4"}},
                          {.stdout_cap = 4, .stderr_cap = 2});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "1234");
  EXPECT_EQ(run->err, "ab");
  EXPECT_EQ(run->exit_code, 4);
}

TEST(RunCaptured, TimeLimitLeavesNoExitCode) {
  auto run = run_captured({.argv = {"/bin/sleep", "30"}}, {.stdout_cap = 10, .stderr_cap = 10, .time_limit = 200ms});
  ASSERT_TRUE(run);
  // The run is still a value, not an error; the empty exit code is what tells a timeout apart.
  EXPECT_FALSE(run->exit_code);
}

// Signals arriving all the time keep interrupting the wait; the time limit must still hold.
TEST(RunCaptured, FrequentSignalsStillEndTheRunOnItsTimeLimit) {
  struct sigaction quiet {}, old {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: every signal interrupts poll with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &old), 0);
  // The signals are aimed at this thread, the one that waits inside run_captured.
  const pthread_t runner = pthread_self();
  std::atomic<bool> done{false};
  std::thread pest([&] {
    while (!done) {
      pthread_kill(runner, SIGUSR1);
      std::this_thread::sleep_for(1ms);
    }
  });
  auto run = run_captured({.argv = {"/bin/sleep", "30"}}, {.stdout_cap = 10, .stderr_cap = 10, .time_limit = 300ms});
  done = true;
  // Joined before the old handler returns: a late SIGUSR1 under the default action would end the
  // whole test process.
  pest.join();
  sigaction(SIGUSR1, &old, nullptr);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->exit_code) << "ended by the time limit";
}

// poll refuses more descriptors than the process may hold open: lowering the limit under the
// running wait makes every later poll fail with EINVAL.
TEST(RunCaptured, AFailingWaitKillsReapsAndReports) {
  char pattern[] = "/tmp/corvane-process-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string started = std::string(pattern) + "/started";
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);

  std::optional<std::expected<CapturedRun, std::string>> run;
  auto begun = std::chrono::steady_clock::now();
  std::thread runner([&] {
    // The argument after the script becomes $0, the file to write. exec keeps the pid, so the
    // number written is also that of the sleep.
    run = run_captured({.argv = {"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 10", started}},
                       {.stdout_cap = 10, .stderr_cap = 10, .time_limit = 5s});
  });
  pid_t child = 0;
  for (int i = 0; i < 2000 && child == 0; ++i) {
    std::ifstream in(started);
    // The file can appear before the pid is in it, so a failed read counts as not started yet.
    if (!(in >> child)) child = 0;
    if (child == 0) std::this_thread::sleep_for(5ms);
  }
  rlimit tight = saved;
  // Only the soft limit drops, so it can be raised again without privileges.
  tight.rlim_cur = 1;
  if (child != 0) setrlimit(RLIMIT_NOFILE, &tight);
  // The join, the limit and the folder are dealt with before the assertions, because a failing
  // ASSERT returns at once and would leave the process limited and the thread unjoined.
  runner.join();
  setrlimit(RLIMIT_NOFILE, &saved);
  std::filesystem::remove_all(pattern);

  ASSERT_NE(child, 0) << "the child never started";
  ASSERT_TRUE(run);
  ASSERT_FALSE(*run) << "a wait that failed is a failure, not a finished run";
  EXPECT_EQ(run->error(), "Invalid argument");
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s) << "neither the child's end nor the time limit was waited for";
  EXPECT_EQ(::kill(child, 0), -1) << "the child is killed and reaped";
}

}  // namespace
}  // namespace corvane::platform
