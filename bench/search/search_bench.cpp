// find_files over a generated tree of about 60,000 entries, next to find(1) over the same tree
// with the same test (a case-blind name substring), both as whole processes started the same way,
// with a warm page cache.
//   bench_search                     the benchmark
//   bench_search --find ROOT QUERY   our side: find_files over ROOT, its answer written out
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/support/process_timing.hpp"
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

int find(const char* root, const char* query) {
  const fs::path roots[] = {root};
  const std::string answer = corvane::find_files_blocking(query, {}, {}, roots);
  return std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--find") == 0) return find(argv[2], argv[3]);
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  generated_tree tree;
  const std::string root = tree.root().string();
  std::printf("search: a generated tree of 59,110 entries\n");
  struct search {
    const char* what;
    const char* query;
  };
  bool ran = true;
  for (const search s : {search{"one name in ten holds \"report\"", "report"}, search{"no name matches", "zzz"}}) {
    const std::vector<std::string> find = {"find",  root,   "-maxdepth", "6",        "-type",        "f",
                                           "-iname", fmt::format("*{}*", s.query), "-printf", "%T@ %p\\n"};
    ran = corvane::bench::compare_processes(s.what, {self, "--find", root, s.query}, "find", find, 11) && ran;
  }
  return ran ? 0 : 1;
}
