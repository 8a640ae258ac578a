// Kills a process in the middle of a burst of saves, many times: the file must always hold a
// whole list that was the list at some moment (the numbers 1..k, with nothing lost before k).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "recording.hpp"
#include "services/scheduler/list_file.hpp"
#include "services/scheduler/reminder.hpp"
#include "services/todo/todo.hpp"

extern char** environ;

namespace corvane {
namespace {

// Starts the burst and returns once its first addition is on disk (it says "ready").
pid_t start_burst(const std::filesystem::path& dir, const char* kind, int& out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string folder = dir.string();
  char* argv[] = {const_cast<char*>(STORE_BURST), folder.data(), const_cast<char*>(kind), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, STORE_BURST, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  out = pipe_fds[0];
  char ready[6] = {};
  (void)!read(out, ready, sizeof ready);
  return pid;
}

// The labels or texts of the list on disk, which must count 1, 2, 3...
template <class T>
std::size_t check_counting(const std::filesystem::path& file, std::optional<T> (*read)(const nlohmann::json&),
                           std::string T::*text) {
  if (!std::filesystem::exists(file)) return 0;
  auto records = parse_records(testing::read_text(file), read);
  EXPECT_TRUE(records) << testing::read_text(file).substr(0, 200);
  if (!records) return 0;
  for (std::size_t i = 0; i < records->size(); ++i)
    EXPECT_EQ((*records)[i].*text, std::to_string(i + 1)) << file;
  return records->size();
}

struct burst_case {
  const char* kind;
  const char* file;
};

class KilledMidSave : public ::testing::TestWithParam<burst_case> {};

TEST_P(KilledMidSave, LeavesAWholeListThatWasCurrent) {
  testing::temp_folder dir;
  const auto file = dir.path / GetParam().file;
  std::mt19937 random(12345);
  std::size_t last = 0;
  for (int round = 0; round < 12; ++round) {
    int out = -1;
    pid_t pid = start_burst(dir.path, GetParam().kind, out);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    const std::size_t now = std::string(GetParam().kind) == "todos"
                                ? check_counting<Todo>(file, read_todo, &Todo::text)
                                : check_counting<Reminder>(file, read_reminder, &Reminder::label);
    EXPECT_GT(now, last);  // each run added at least one: never an older list
    last = now;
    if (HasFailure()) return;
  }
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".bad"));
}

INSTANTIATE_TEST_SUITE_P(Stores, KilledMidSave,
                         ::testing::Values(burst_case{"todos", "todos.json"}, burst_case{"reminders", "reminders.json"}),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace corvane
