// The tool server's start against its floor: `corvane --mcp` started, asked initialize and
// tools/list as an agent asks them, and let go, next to a do-nothing C server (tool_server_stub)
// answering the same two requests; both as whole processes, alternating, medians. The round trip
// of a call through the real app in a held turn is app_round_trip.sh's.
//   bench_tools [CORVANE_BINARY [STUB_BINARY]]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/goal.hpp"
#include "bench/support/process_timing.hpp"

namespace {

using corvane::bench::process_time;

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n";
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
const std::string kToolsList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";

bool write_all(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Reads up to the next line feed, in blocks as a real client does; false at end of output.
bool read_line(int fd, std::string& unread, std::string& line) {
  std::size_t end;
  while ((end = unread.find('\n')) == std::string::npos) {
    char block[65536];
    const ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) return false;
    unread.append(block, static_cast<std::size_t>(got));
  }
  line = unread.substr(0, end);
  unread.erase(0, end + 1);
  return true;
}

// One session from spawn to exit: initialize, its answer, the initialized notice, tools/list, its
// answer, then standard input closed and the process reaped. Nothing when a step failed or the
// answers were not what `expect_in_list` says the tools/list answer must hold.
std::optional<process_time> one_session(const std::vector<std::string>& argv, const char* expect_in_list) {
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]), close(to_child[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  std::string unread, init_answer, list_answer;
  const bool ok = spawned == 0 && write_all(to_child[1], kInitialize) &&
                  read_line(from_child[0], unread, init_answer) && write_all(to_child[1], kInitialized) &&
                  write_all(to_child[1], kToolsList) && read_line(from_child[0], unread, list_answer);
  close(to_child[1]);
  close(from_child[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  if (init_answer.find("\"protocolVersion\"") == std::string::npos) return std::nullopt;
  if (list_answer.find(expect_in_list) == std::string::npos) return std::nullopt;
  return process_time{wall, corvane::bench::cpu_seconds(usage)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : std::string(CORVANE_BINARY_DIR) + "/corvane";
  const std::string stub = argc > 2 ? argv[2] : std::string(CORVANE_STUB_BINARY);
  const std::vector<std::string> ours = {binary, "--mcp", "corvane-tools-0-00000000"};
  const std::vector<std::string> floor = {stub};
  // A first run of each side loads their files into the page cache.
  if (!one_session(ours, "\"find_files\"") || !one_session(floor, "\"tools\"")) {
    std::printf("tools: a tool server did not answer initialize and tools/list\n");
    return 1;
  }
  std::printf("tool server: exec, initialize and tools/list answered, exit\n");
  constexpr double goal_ratio = 1.20;
  const std::string aim = "start to tools/list answered at most " + corvane::bench::times(goal_ratio) +
                          " the C stub's wall time (medians, both whole processes)";
  corvane::bench::goals goals;
  const auto ran = corvane::bench::compare(
      "start to tools/list answered", [&] { return one_session(ours, "\"find_files\""); }, "C stub",
      [&] { return one_session(floor, "\"tools\""); }, 31);
  if (!ran) {
    goals.not_measured(aim, "a side failed to run");
    return goals.exit_status();
  }
  const double ratio = ran->first.median_wall() / ran->second.median_wall();
  goals.check(aim, corvane::bench::times(ratio), ratio <= goal_ratio);
  return goals.exit_status();
}
