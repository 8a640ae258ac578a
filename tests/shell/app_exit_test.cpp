// The real app under Xvfb, ended the way a session or a terminal ends it: it leaves through its
// event loop with status 0 and takes its tool pipe's socket file with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tools/pipe/path.hpp"

extern char** environ;

namespace corvane {
namespace {

using namespace std::chrono_literals;

// with-xvfb gives the app a throw-away home and runtime folder; the pipe's folder is named from
// the user id alone, so the test looks there for the one socket named after its own child.
std::optional<std::filesystem::path> pipe_socket_of(pid_t pid) {
  auto dir = tool_pipe_dir(false);
  if (!dir) return std::nullopt;
  const std::string prefix = "corvane-tools-" + std::to_string(pid) + "-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(*dir, error))
    if (entry.path().filename().string().starts_with(prefix)) return entry.path();
  return std::nullopt;
}

// Waits up to the limit; the status as a shell reports it, or -1 while it still runs.
int wait_exit(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(20ms);
  }
}

struct signal_row {
  const char* name;
  int signal;
};

class AppExit : public ::testing::TestWithParam<signal_row> {};

TEST_P(AppExit, TheSignalEndsTheAppCleanlyAndRemovesItsPipeSocket) {
  // Its own process group, so the web view's helpers can be ended with it afterwards.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;  // a shell may have started the test with these ignored
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  char* argv[] = {const_cast<char*>(CORVANE_EXE), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, CORVANE_EXE, nullptr, &attr, argv, environ), 0);
  posix_spawnattr_destroy(&attr);

  std::optional<std::filesystem::path> socket;
  // A loaded machine can take most of a minute to start the app under the sanitizers.
  for (auto deadline = std::chrono::steady_clock::now() + 120s; !socket && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    socket = pipe_socket_of(pid);
  }
  EXPECT_TRUE(socket) << "the app never opened its tool pipe";

  kill(pid, GetParam().signal);
  int status = wait_exit(pid, 60s);
  kill(-pid, SIGKILL);
  if (status < 0) waitpid(pid, nullptr, 0);
  EXPECT_EQ(status, 0);
  if (socket) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(*socket))) << *socket;
  }
}

INSTANTIATE_TEST_SUITE_P(Shell, AppExit,
                         ::testing::Values(signal_row{"sigterm", SIGTERM}, signal_row{"sigint", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
