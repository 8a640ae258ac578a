// find_files against the least the machine needs for the same walk: a bare openat/readdir walk
// over the same folders (the same depth, the same names left out) that matches the names with
// strcasestr, stats each hit and prints its path; and against find(1) with the same test. Each
// side is a whole process started the same way, alternating, with a warm page cache; over a
// generated tree of about 60,000 entries and over /usr/include when the machine has it.
//   bench_search                     the benchmark
//   bench_search --find ROOT QUERY   our side: find_files over ROOT, its answer written out
//   bench_search --bare ROOT QUERY   the floor: the bare walk, its hits written out
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>

#include "bench/support/goal.hpp"
#include "bench/support/process_timing.hpp"
#include "tools/bodies/search.hpp"

namespace {

namespace fs = std::filesystem;

// 10 x 10 x 10 folders three levels deep, 58 files in each of the 1000 deepest: 59,110 entries,
// just under the walk's 60,000-entry budget so every side sees the whole tree. One file in ten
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

// The walk find_files makes (five folder levels at most, no dot-names, no links, no build or
// package folders), with nothing else: a fixed path buffer, a byte-wise case-blind match, one
// fstatat per hit.
void bare_walk(int dir_fd, char* path, std::size_t length, int depth, const char* query) {
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    unsigned char type = e->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
      if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_LNK) continue;
    const std::size_t name_length = std::strlen(e->d_name);
    if (length + 1 + name_length >= PATH_MAX) continue;
    if (type == DT_DIR) {
      if (depth + 1 > 5 || corvane::skipped_folder(e->d_name)) continue;
      const int child = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      path[length] = '/';
      std::memcpy(path + length + 1, e->d_name, name_length + 1);
      bare_walk(child, path, length + 1 + name_length, depth + 1, query);
      path[length] = '\0';
      continue;
    }
    if (!strcasestr(e->d_name, query)) continue;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::printf("%ld %s/%s\n", static_cast<long>(st.st_mtime), path, e->d_name);
  }
  closedir(dir);
}

int bare(const char* root, const char* query) {
  static char path[PATH_MAX];
  const std::size_t length = std::strlen(root);
  if (length >= PATH_MAX) return 1;
  std::memcpy(path, root, length + 1);
  const int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 1;
  bare_walk(fd, path, length, 0, query);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--find") == 0) return find(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) return bare(argv[2], argv[3]);
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  generated_tree tree;
  struct search {
    std::string where;
    std::string root;
    const char* what;
    const char* query;
  };
  std::vector<search> searches = {
      {"a generated tree of 59,110 entries", tree.root().string(), "one name in ten holds \"report\"", "report"},
      {"a generated tree of 59,110 entries", tree.root().string(), "no name matches", "zzz"},
  };
  if (fs::is_directory("/usr/include"))
    searches.push_back({"/usr/include", "/usr/include", "names holding \"std\"", "std"});
  // The floor is this bench's own program (--bare), started as a whole process like our side.
  constexpr double goal_ratio = 1.20;
  const std::string aim = "at most " + corvane::bench::times(goal_ratio) +
                          " the wall time of the bare walk (medians; the walk is this bench's own program)";
  corvane::bench::goals goals;
  bool ran = true;
  for (const auto& s : searches) {
    std::printf("search: %s, %s\n", s.where.c_str(), s.what);
    const std::vector<std::string> ours = {self, "--find", s.root, s.query};
    const std::vector<std::string> bare = {self, "--bare", s.root, s.query};
    const std::vector<std::string> find = {"find",   s.root, "-maxdepth", "6",        "-type",      "f",
                                           "-iname", fmt::format("*{}*", s.query), "-printf", "%T@ %p\\n"};
    const auto floor = corvane::bench::compare_processes("against the bare walk", ours, "bare walk", bare, 11);
    if (floor) {
      const double ratio = floor->first.median_wall() / floor->second.median_wall();
      goals.check(aim, corvane::bench::times(ratio), ratio <= goal_ratio);
    } else {
      goals.not_measured(aim, "a side failed to run");
    }
    ran = floor && corvane::bench::compare_processes("against find(1)", ours, "find", find, 11) && ran;
  }
  return ran ? goals.exit_status() : 1;
}
