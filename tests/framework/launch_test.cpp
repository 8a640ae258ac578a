// The real executable under Xvfb: the second launch hands over and exits 0, the first logs the
// hand-over; without a display the start fails with its line and a failure status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct child {
  pid_t pid = -1;
  int err = -1;  // read end of its standard error
};

child start(std::vector<std::string> env_changes = {}) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  // Its own process group, so the web view's helper processes can be ended with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (auto& change : env_changes)
      if (entry.substr(0, entry.find('=') + 1) == change.substr(0, change.find('=') + 1) ||
          (change.find('=') == std::string::npos && entry.starts_with(change + "=")))
        replaced = true;
    if (!replaced) env.push_back(entry);
  }
  for (auto& change : env_changes)
    if (change.find('=') != std::string::npos) env.push_back(change);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(CORVANE_EXE), nullptr};
  child c;
  if (posix_spawn(&c.pid, CORVANE_EXE, &actions, &attr, argv, envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(pipe_fds[1]);
  c.err = pipe_fds[0];
  return c;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Reads the child's standard error until it holds `wanted` `times` times or the time is up.
bool wait_for_line(int fd, std::string& seen, const std::string& wanted, std::chrono::seconds limit,
                   std::size_t times = 1) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (count_of(seen, wanted) < times) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return count_of(seen, wanted) >= times;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends the app and its helper processes, and waits until none is left writing in HOME.
void end_group(pid_t pid) {
  kill(-pid, SIGTERM);
  wait_exit(pid);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(-pid, SIGKILL);
}

TEST(launch, second_launch_hands_over) {
  child first = start();
  ASSERT_GT(first.pid, 0);
  // The first instance holds the hand-over socket before it opens the display.
  std::filesystem::path socket = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "kr.corvane.app.sock";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(socket));

  // Twice: the running instance must stay responsive after a hand-over. The page's own log lines
  // may come between the two.
  const std::string line = "[corvane] 이미 켜져 있어서 떠 있는 섬을 불러요\n";
  std::string seen;
  for (std::size_t launches = 1; launches <= 2; ++launches) {
    child next = start();
    ASSERT_GT(next.pid, 0);
    const int status = wait_exit(next.pid);
    std::string said;
    wait_for_line(next.err, said, "\x01", std::chrono::seconds(5));  // all it wrote, to its end
    EXPECT_EQ(status, 0) << "launch " << launches << " said: " << said;
    close(next.err);
    EXPECT_TRUE(wait_for_line(first.err, seen, line, std::chrono::seconds(90), launches)) << seen;
  }
  EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the first instance ended";
  end_group(first.pid);
  close(first.err);
}

TEST(launch, no_display_fails_clearly) {
  child app = start({"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_GT(app.pid, 0);
  std::string seen;
  wait_for_line(app.err, seen, "\n", std::chrono::seconds(20));
  EXPECT_NE(wait_exit(app.pid), 0);
  EXPECT_EQ(seen.rfind("[corvane] Corvane를 시작하지 못했어요: ", 0), 0u) << seen;
  close(app.err);
}

}  // namespace
