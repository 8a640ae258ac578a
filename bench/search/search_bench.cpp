// find_files over a generated tree of about 60,000 entries, next to find(1) over the same
// tree with the same test (a case-blind name substring), both with a warm page cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>

#include "tools/bodies/search.hpp"

namespace {

namespace fs = std::filesystem;

// 10 x 10 x 10 folders three levels deep, 58 files in each of the 1000 deepest: 59,110 entries,
// just under the walk's 60,000-entry budget so both tools see the whole tree. One file in ten
// holds "report" in its name.
class generated_tree {
 public:
  generated_tree() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    int n = 0;
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b)
        for (int c = 0; c < 10; ++c) {
          fs::path folder = root_ / fmt::format("d{}", a) / fmt::format("e{}", b) / fmt::format("f{}", c);
          fs::create_directories(folder);
          for (int i = 0; i < 58; ++i, ++n)
            std::ofstream(folder / (n % 10 == 0 ? fmt::format("Report {}.txt", n) : fmt::format("note-{}.md", n)));
        }
  }
  ~generated_tree() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

const generated_tree& tree() {
  static generated_tree t;
  return t;
}

void find_files_substring(benchmark::State& state) {
  const fs::path roots[] = {tree().root()};
  for (auto _ : state) benchmark::DoNotOptimize(corvane::find_files_blocking("report", {}, {}, roots));
}
BENCHMARK(find_files_substring)->Unit(benchmark::kMillisecond)->UseRealTime();

void find_files_no_hit(benchmark::State& state) {
  const fs::path roots[] = {tree().root()};
  for (auto _ : state) benchmark::DoNotOptimize(corvane::find_files_blocking("zzz", {}, {}, roots));
}
BENCHMARK(find_files_no_hit)->Unit(benchmark::kMillisecond)->UseRealTime();

void find_command_substring(benchmark::State& state) {
  std::string command =
      fmt::format("find '{}' -maxdepth 6 -type f -iname '*report*' -printf '%T@ %p\\n' >/dev/null", tree().root().string());
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
}
BENCHMARK(find_command_substring)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
