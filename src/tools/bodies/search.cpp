#include "tools/bodies/search.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <fmt/format.h>
#include <vector>

#include "base/time_label.hpp"
#include "base/utf8.hpp"

namespace corvane {
namespace {

using clock = std::chrono::system_clock;

constexpr std::size_t entry_budget = 60000;
constexpr int max_depth = 5;
constexpr std::size_t max_lines = 30;

struct keys {
  std::string query;          // trimmed, lower-cased
  std::string compact_query;  // and without white space
  std::optional<std::string> ext;
  std::optional<clock::time_point> cutoff;
};

struct hit {
  clock::time_point written;
  std::string path;
};

// One root's walk, kept open between its shares: the folders being read (innermost last, five
// levels at most) and the entry read when its share ran out, which the next share takes first.
struct root_walk {
  struct folder {
    DIR* dir;
    std::size_t path_size;  // the length of `path` when this folder was the innermost
    int depth;
  };
  std::string root;
  std::string path;  // the innermost folder's path; a child's name is appended and taken off
  std::vector<folder> open;
  dirent* pending = nullptr;  // valid until the innermost folder is read again
  std::size_t examined = 0;
  std::vector<hit> hits;

  root_walk(std::string root_path, DIR* dir) : root(std::move(root_path)), path(root), open{{dir, root.size(), 0}} {}
  root_walk(root_walk&& other) noexcept
      : root(std::move(other.root)), path(std::move(other.path)), open(std::exchange(other.open, {})),
        pending(other.pending), examined(other.examined), hits(std::move(other.hits)) {}
  root_walk& operator=(root_walk&&) = delete;
  ~root_walk() {
    for (auto& f : open) closedir(f.dir);
  }
  bool finished() const { return open.empty(); }
};

// A lower-cased name and, on request, the same without white space.
bool lower_name_matches(const keys& k, std::string_view lower) {
  if (!k.query.empty() && lower.find(k.query) == std::string_view::npos) {
    // Most names hold no white space: the name without it is the name itself.
    const bool spaced = std::ranges::any_of(lower, [](char c) { return (c >= 0x09 && c <= 0x0D) || c == ' ' || (c & 0x80); });
    if (!spaced) {
      if (lower.find(k.compact_query) == std::string_view::npos) return false;
    } else if (utf8::remove_spaces(lower).find(k.compact_query) == std::string::npos) {
      return false;
    }
  }
  if (k.ext) {
    const auto dot = lower.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || lower.substr(dot + 1) != *k.ext) return false;
  }
  return true;
}

// Most names are plain ASCII, whose lower-casing is A to Z alone: those are lower-cased on the
// stack and matched there; any other name goes through the full Unicode lower-casing.
bool name_matches(const keys& k, std::string_view raw_name) {
  if (k.query.empty() && !k.ext) return true;
  std::array<char, 256> lower;  // a Linux name holds at most 255 bytes
  if (raw_name.size() <= lower.size()) {
    bool ascii = true;
    for (std::size_t i = 0; i < raw_name.size(); ++i) {
      const char c = raw_name[i];
      ascii = ascii && (c & 0x80) == 0;
      lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    if (ascii) return lower_name_matches(k, std::string_view(lower.data(), raw_name.size()));
  }
  return lower_name_matches(k, utf8::to_lower(utf8::lossy(raw_name)));
}

clock::time_point modified(const struct stat& st) {
  return clock::time_point(std::chrono::duration_cast<clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Walks on from where the walk stopped until `share` more entries are examined or none is left;
// answers how many it examined. A path is built only for a folder to enter and a hit.
std::size_t walk_on(root_walk& w, const keys& k, std::size_t share) {
  std::size_t used = 0;
  while (!w.open.empty()) {
    const root_walk::folder here = w.open.back();
    dirent* e = w.pending != nullptr ? std::exchange(w.pending, nullptr) : readdir(here.dir);
    if (e == nullptr) {
      closedir(here.dir);
      w.open.pop_back();
      w.path.resize(here.path_size);
      continue;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (used == share) {
      w.pending = e;
      break;
    }
    ++used;
    if (name.starts_with('.')) continue;
    const int dir_fd = dirfd(here.dir);
    unsigned char type = e->d_type;
    struct stat st {};
    bool have_stat = false;
    if (type == DT_UNKNOWN) {
      if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      have_stat = true;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_LNK) continue;
    const bool add_slash = !w.path.empty() && w.path.back() != '/';
    if (type == DT_DIR) {
      if (skipped_folder(name)) continue;
      if (here.depth + 1 > max_depth) continue;
      const int child = openat(dir_fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      DIR* child_dir = fdopendir(child);
      if (child_dir == nullptr) {
        ::close(child);
        continue;
      }
      const std::size_t path_size = w.path.size();
      if (add_slash) w.path += '/';
      w.path += name;
      w.open.push_back({child_dir, path_size, here.depth + 1});
      continue;
    }
    if (!name_matches(k, name)) continue;
    if (!have_stat && fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;  // replaced meanwhile
    auto written = modified(st);
    if (k.cutoff && written < *k.cutoff) continue;
    std::string path;
    path.reserve(w.path.size() + 1 + name.size());
    path = w.path;
    if (add_slash) path += '/';
    path += name;
    w.hits.push_back({written, std::move(path)});
  }
  w.examined += used;
  return used;
}

std::optional<clock::time_point> cutoff_for(std::optional<std::uint64_t> since_days, clock::time_point now) {
  if (!since_days) return std::nullopt;
  // A span reaching past the clock's range saturates: every file is then recent enough.
  using period = clock::duration::period;
  static_assert(period::num == 1);
  __int128 span = static_cast<__int128>(*since_days) * 86400 * period::den;
  __int128 cut = static_cast<__int128>(now.time_since_epoch().count()) - span;
  if (cut < static_cast<__int128>(clock::duration::min().count())) return clock::time_point::min();
  return clock::time_point(clock::duration(static_cast<clock::rep>(cut)));
}

}  // namespace

// The names keep their Windows spelling: the same lists serve a home folder shared with Windows
// or synced from it.
constexpr std::array<std::string_view, 17> skipped_folders{
    "node_modules", "target", "dist", "build", "out", ".git", ".next", ".venv", "venv", "__pycache__",
    "AppData", "$RECYCLE.BIN", "My Music", "My Pictures", "My Videos", "Program Files", "Windows"};

bool skipped_folder(std::string_view name) {
  return std::ranges::any_of(skipped_folders, [&](std::string_view s) {
    return s.size() == name.size() && strncasecmp(s.data(), name.data(), s.size()) == 0;
  });
}

std::string find_files_blocking(std::string_view query, std::optional<std::uint64_t> since_days,
                                std::optional<std::string_view> ext, std::span<const std::filesystem::path> roots,
                                clock::time_point now) {
  keys k;
  k.query = utf8::to_lower(utf8::trim(query));
  k.compact_query = utf8::remove_spaces(k.query);
  if (ext) {
    std::string_view e = *ext;
    while (e.starts_with('.')) e.remove_prefix(1);
    k.ext = utf8::to_lower(e);
  }
  k.cutoff = cutoff_for(since_days, now);

  // Each root gets an even share of what is left, so one huge folder cannot keep the search from
  // the others; a root that needs less leaves the rest to those after it, and what the last ones
  // leave goes back, again in even shares, to the roots that ran out.
  std::vector<root_walk> walks;
  for (const auto& root : roots) {
    const std::string& native = root.native();
    if (native.find('\0') != std::string::npos) continue;
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    walks.emplace_back(native, dir);
  }
  // Each round ends with the budget spent or a walk finished: the last walk of a round gets all
  // that is left.
  for (std::size_t left = entry_budget; left > 0;) {
    std::vector<root_walk*> running;
    for (auto& w : walks)
      if (!w.finished()) running.push_back(&w);
    if (running.empty()) break;
    for (std::size_t r = 0; r < running.size(); ++r) left -= walk_on(*running[r], k, left / (running.size() - r));
  }
  std::string cut;  // the roots whose share ran out, and how far the walk got in each
  std::vector<hit> hits;
  for (auto& w : walks) {
    if (!w.finished())
      cut += fmt::format("{}{}에서 {}개", cut.empty() ? "" : ", ", utf8::lossy(w.root), w.examined);
    std::ranges::move(w.hits, std::back_inserter(hits));
  }
  // Stopping early is said, so that no answer passes for "there is no such file" when it is not.
  const std::string cut_line =
      cut.empty() ? std::string() : fmt::format("… 항목이 많아서 끝까지 찾지 못하고 멈췄어요: {} 항목까지 봤어요.", cut);

  if (hits.empty()) return cut.empty() ? "찾는 파일이 없어요." : "살펴본 곳에는 찾는 파일이 없어요.\n" + cut_line;
  std::ranges::stable_sort(hits, [](const hit& a, const hit& b) { return a.written > b.written; });
  std::string text;
  for (std::size_t i = 0; i < std::min(hits.size(), max_lines); ++i) {
    if (i > 0) text += '\n';
    text += fmt::format("{} ({})", utf8::lossy(hits[i].path), time_label(hits[i].written, true, now));
  }
  if (hits.size() > max_lines)
    text += fmt::format("\n… 그 밖에 {}개 더 (더 좁혀서 찾아보세요)", hits.size() - max_lines);
  if (!cut.empty()) text += "\n" + cut_line;
  return text;
}

}  // namespace corvane
