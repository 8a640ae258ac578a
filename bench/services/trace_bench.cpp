// Trace over a generated tree of just under 30,000 entries, next to find(1) listing the same tree
// to the same depth with each file's time. Both run as a fresh process started the same way,
// alternating, with a warm page cache; the medians with their spread and the ratio are printed.
// `bench_trace --scan DIR` is the Trace side: one scan, the number of works on standard output.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/goal.hpp"
#include "bench/support/process_timing.hpp"
#include "services/trace/trace.hpp"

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
  corvane::bench::time_process(trace_cmd);  // warm the page cache
  corvane::bench::time_process(find_cmd);
  std::printf("trace scan against find -maxdepth 4 -printf '%%T@ %%p', 29,110 entries, depth 4\n");
  const auto ran = corvane::bench::compare_processes("scan", trace_cmd, "find", find_cmd, 15);
  fs::remove_all(root);
  // A scan does find's walk and its stat of each entry, then ranks the works it found.
  constexpr double goal_ratio = 1.50;
  const std::string aim = "a scan at most " + corvane::bench::times(goal_ratio) +
                          " find's wall time (medians, both whole processes)";
  corvane::bench::goals goals;
  if (!ran) {
    goals.not_measured(aim, "a run failed");
    return goals.exit_status();
  }
  const double ratio = ran->first.median_wall() / ran->second.median_wall();
  goals.check(aim, corvane::bench::times(ratio), ratio <= goal_ratio);
  return goals.exit_status();
}
