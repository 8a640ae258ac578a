// Trace over a generated tree of just under 30,000 entries, next to find(1) listing the same tree
// to the same depth with each file's time. Both run as a fresh process started the same way,
// alternating, with a warm page cache; the medians and their ratio are printed.
// `bench_trace --scan DIR` is the Trace side: one scan, the number of works on standard output.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <vector>

#include "services/trace/trace.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// 10 x 10 x 10 folders three levels deep (the deepest Trace lists), 28 files in each of the
// 1000 deepest: 29,110 entries, under the 30,000-entry budget so both sides see the whole tree.
fs::path make_tree() {
  std::string pattern = (fs::temp_directory_path() / "corvane-trace-bench-XXXXXX").string();
  fs::path root = mkdtemp(pattern.data());
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b)
      for (int c = 0; c < 10; ++c) {
        fs::path folder = root / fmt::format("d{}", a) / fmt::format("e{}", b) / fmt::format("f{}", c);
        fs::create_directories(folder);
        for (int i = 0; i < 28; ++i) std::ofstream(folder / fmt::format("note-{}.md", i));
      }
  return root;
}

double run_ms(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) {
    auto works = corvane::trace::scan_works({{"bench", argv[2]}});
    std::printf("%zu\n", works.size());
    return 0;
  }
  const fs::path root = make_tree();
  const std::string self = fs::canonical("/proc/self/exe");
  const std::vector<std::string> trace_cmd{self, "--scan", root.string()};
  const std::vector<std::string> find_cmd{"find", root.string(), "-maxdepth", "4", "-printf", "%T@ %p\n"};
  run_ms(trace_cmd);  // warm the page cache
  run_ms(find_cmd);
  std::vector<double> trace_ms, find_ms;
  for (int round = 0; round < 15; ++round) {
    trace_ms.push_back(run_ms(trace_cmd));
    find_ms.push_back(run_ms(find_cmd));
  }
  fs::remove_all(root);
  if (std::ranges::min(trace_ms) < 0 || std::ranges::min(find_ms) < 0) {
    std::fprintf(stderr, "bench_trace: a run failed\n");
    return 1;
  }
  const double t = median(trace_ms), f = median(find_ms);
  std::printf("trace scan, 29,110 entries, depth 4:  median %.2f ms (15 runs, fresh process each)\n", t);
  std::printf("find -maxdepth 4 -printf '%%T@ %%p':  median %.2f ms (15 runs, fresh process each)\n", f);
  std::printf("trace / find: %.2f\n", t / f);
  return 0;
}
