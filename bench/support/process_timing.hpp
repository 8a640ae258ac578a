#pragma once
// Times whole programs the same way on both sides of a comparison: each run is a process started
// with posix_spawn, its standard output thrown away, waited for with wait4, so its wall time and
// the CPU time of it and every child it waited for are its own. Runs alternate between the
// sides, round by round, and the medians are compared, with the fastest and slowest run beside
// them so a loaded machine shows in the spread.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::bench {

// Every comparison runs at least this many rounds of each side.
inline constexpr int min_rounds = 7;

struct process_time {
  double wall = 0, cpu = 0;  // seconds
};

inline double cpu_seconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One run of argv (searched on PATH), or nothing when it could not start or did not exit 0.
inline std::optional<process_time> time_process(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return process_time{wall, cpu_seconds(usage)};
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs of one side of a comparison.
struct side {
  std::string name;
  std::vector<double> wall, cpu;  // seconds

  double median_wall() const { return median(wall); }
  double median_cpu() const { return median(cpu); }
  void print() const {
    const auto [wall_min, wall_max] = std::minmax_element(wall.begin(), wall.end());
    const auto [cpu_min, cpu_max] = std::minmax_element(cpu.begin(), cpu.end());
    std::printf("    %-12s wall median %8.2f ms (min %8.2f, max %8.2f)   cpu median %8.2f ms (min %8.2f, max %8.2f)\n",
                name.c_str(), median_wall() * 1e3, *wall_min * 1e3, *wall_max * 1e3, median_cpu() * 1e3,
                *cpu_min * 1e3, *cpu_max * 1e3);
  }
};

// Runs `ours` and `theirs` (each returns one run's times, or nothing when it failed) `rounds`
// times each, alternating, and prints both sides' medians with their spread and the ratio of the
// medians, ours over theirs. Returns the two sides, or nothing (after saying so) when a run
// failed.
template <typename Ours, typename Theirs>
std::optional<std::pair<side, side>> compare(const char* what, Ours&& ours, const char* their_name,
                                             Theirs&& theirs, int rounds) {
  rounds = std::max(rounds, min_rounds);
  side a{"ours", {}, {}}, b{their_name, {}, {}};
  for (int i = 0; i < rounds; ++i) {
    const std::optional<process_time> x = ours();
    const std::optional<process_time> y = theirs();
    if (!x) {
      std::printf("  %s: our side failed to run\n", what);
      return std::nullopt;
    }
    if (!y) {
      std::printf("  %s: %s not run (missing or failed)\n", what, their_name);
      return std::nullopt;
    }
    a.wall.push_back(x->wall), a.cpu.push_back(x->cpu);
    b.wall.push_back(y->wall), b.cpu.push_back(y->cpu);
  }
  std::printf("  %s, %d alternating rounds of each side:\n", what, rounds);
  a.print();
  b.print();
  std::printf("    ratio (ours / %s): wall %.2fx  cpu %.2fx\n", their_name, a.median_wall() / b.median_wall(),
              b.median_cpu() > 0 ? a.median_cpu() / b.median_cpu() : 0.0);
  return std::pair{std::move(a), std::move(b)};
}

// compare() for two command lines run as whole processes.
inline std::optional<std::pair<side, side>> compare_processes(const char* what, const std::vector<std::string>& ours,
                                                              const char* their_name,
                                                              const std::vector<std::string>& theirs, int rounds) {
  return compare(what, [&] { return time_process(ours); }, their_name, [&] { return time_process(theirs); }, rounds);
}

}  // namespace corvane::bench
