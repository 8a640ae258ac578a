#pragma once
// Times whole programs the same way on both sides of a comparison: each run is a process started
// with posix_spawn, its standard output thrown away, waited for with wait4, so its wall time and
// the CPU time of it and every child it waited for are its own. Runs alternate between the
// sides, and the medians are compared.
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

struct process_time {
  double wall = 0, cpu = 0;  // seconds
};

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
  const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return process_time{wall, cpu};
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs both command lines `runs` times each, alternating, and prints their median wall and CPU
// times and the ratios (theirs over ours). False when a side failed to run.
inline bool compare_processes(const char* what, const std::vector<std::string>& ours, const char* their_name,
                              const std::vector<std::string>& theirs, int runs) {
  std::vector<double> our_wall, our_cpu, their_wall, their_cpu;
  for (int i = 0; i < runs; ++i) {
    const auto a = time_process(ours);
    const auto b = time_process(theirs);
    if (!a) {
      std::printf("  %s: our side failed to run\n", what);
      return false;
    }
    if (!b) {
      std::printf("  %s: %s not run (missing or failed)\n", what, their_name);
      return false;
    }
    our_wall.push_back(a->wall), our_cpu.push_back(a->cpu);
    their_wall.push_back(b->wall), their_cpu.push_back(b->cpu);
  }
  const double ow = median(our_wall), oc = median(our_cpu), tw = median(their_wall), tc = median(their_cpu);
  std::printf("  %s, median of %d runs each, alternating, both as whole processes:\n", what, runs);
  std::printf("    ours        wall %8.1f ms  cpu %8.1f ms\n", ow * 1e3, oc * 1e3);
  std::printf("    %-11s wall %8.1f ms  cpu %8.1f ms\n", their_name, tw * 1e3, tc * 1e3);
  std::printf("    ratio (%s / ours): wall %.2fx  cpu %.2fx\n", their_name, tw / ow, oc > 0 ? tc / oc : 0.0);
  return true;
}

}  // namespace corvane::bench
