/*
 * Finds folders with recently changed files and sums each up as a work with a state, a status text
 * and its newest files. scan_works drives it: walk_folder opens each root, walk_open recurses and
 * collects TraceFolder records, summarize_folder rates them, and the result is sorted and cut. One
 * entry budget is passed by reference through the whole walk, so roots and subfolders draw on the
 * same count. Times are kept as file_time ticks and become clock times just for the labels.
 */
#include "services/trace/trace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <string_view>

#include "base/lang.hpp"
#include "base/time_label.hpp"
#include "base/utf8.hpp"
#include "tools/bodies/search.hpp"

namespace corvane::trace {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t epoch_gap = 11'644'473'600;
// The root is depth 0, so depths 0 to 3 are listed.
constexpr int max_depth = 4;
constexpr std::size_t max_works = 12;

constexpr std::array<std::string_view, 8> skipped_extensions{"lnk", "url", "ini", "tmp", "crdownload", "part", "lock",
                                                             "log"};

bool skipped_file(std::string_view name) {
  auto dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension. "Notes.LOG" is skipped through its
  // lowercased "log", while ".log" and "log" are not matched here.
  if (dot == std::string_view::npos || dot == 0) return false;
  return std::ranges::find(skipped_extensions, utf8::ascii_lower(name.substr(dot + 1))) != skipped_extensions.end();
}

struct dir_closer {
  void operator()(DIR* d) const { closedir(d); }
};

std::string join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  // Avoids a double slash when the folder is "/" or already ends in one.
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Lists an open folder (taking the descriptor) and walks the folders under it.
void walk_open(int fd, const std::string& path, const std::string& label, const std::string& title, int depth,
               std::vector<TraceFolder>& out, std::size_t& budget) {
  // On success the stream owns fd and closedir closes it; on failure fd is still ours and has to
  // be closed by hand.
  std::unique_ptr<DIR, dir_closer> dir(fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return;
  }
  TraceFolder here{label, title, utf8::lossy(path), {}};
  std::vector<std::string> subfolders;
  while (dirent* e = readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // "." and ".." cost nothing, but hidden and skipped names do, as each is still a read. When
    // the budget runs out, the files gathered so far are kept.
    if (budget == 0) break;
    --budget;
    if (name.starts_with('.') || name.starts_with('~') || name.starts_with('$')) continue;
    unsigned char type = e->d_type;
    if (type == DT_DIR) {
      if (!skipped_folder(name)) subfolders.emplace_back(name);
      continue;
    }
    if (type != DT_REG && type != DT_UNKNOWN) continue;  // links, devices, sockets
    // A known regular file is refused by name before the cost of statx. An entry of unknown type
    // must wait, since it may be a folder whose name ends in ".log".
    if (type == DT_REG && skipped_file(name)) continue;
    struct statx st {};
    // The link itself is examined, not its target, so on file systems without types links fail the
    // regular-file test below. An entry deleted since the listing is passed over.
    if (statx(dirfd(dir.get()), e->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MTIME, &st) != 0)
      continue;
    if (S_ISDIR(st.stx_mode)) {  // a file system that gives no types
      if (!skipped_folder(name)) subfolders.emplace_back(name);
      continue;
    }
    if (!S_ISREG(st.stx_mode) || skipped_file(name)) continue;
    here.files.push_back(
        {utf8::lossy(name), utf8::lossy(join(path, name)), to_file_time(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec)});
  }
  // A folder without kept files gives no record, but its subfolders are still walked.
  if (!here.files.empty()) out.push_back(std::move(here));
  if (depth + 1 >= max_depth) return;
  // Recursion starts after the listing, so a parent comes before its children in out. The
  // directory stays open because openat resolves names against it, which holds at most four
  // descriptors at once.
  for (const auto& sub : subfolders) {
    if (budget == 0) return;
    // O_NOFOLLOW: a folder swapped for a link since the listing is not entered.
    int child = openat(dirfd(dir.get()), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    const std::string shown = utf8::lossy(sub);
    // The callee takes over the child descriptor. The path keeps its raw bytes so that it stays
    // exact, while label and title use the readable form.
    walk_open(child, join(path, sub), label + "/" + shown, shown, depth + 1, out, budget);
  }
}

file_time now_file_time() { return to_file_time(std::chrono::system_clock::now()); }

}  // namespace

file_time to_file_time(std::int64_t unix_seconds, std::int64_t nanoseconds) {
  // Times the 64-bit count cannot hold are held at its ends.
  using limits = std::numeric_limits<file_time>;
  // Widened before the multiplication so that extreme seconds cannot overflow. Second 0 gives
  // 116,444,736,000,000,000 ticks; 250 nanoseconds add 2, the remainder being dropped.
  const __int128 ticks = (__int128(unix_seconds) + epoch_gap) * ticks_per_second + nanoseconds / 100;
  if (ticks > limits::max()) return limits::max();
  if (ticks < limits::min()) return limits::min();
  return file_time(ticks);
}

file_time to_file_time(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // Division truncates toward zero, so times before 1970 are shifted to keep the nanoseconds
  // non-negative: -1 ns becomes second -1 and 999,999,999 ns.
  return to_file_time(ns / 1'000'000'000 - (ns % 1'000'000'000 < 0), ((ns % 1'000'000'000) + 1'000'000'000) % 1'000'000'000);
}

nlohmann::ordered_json work_json(const Work& w) {
  auto files = nlohmann::ordered_json::array();
  for (const auto& f : w.files) files.push_back({{"name", f.name}, {"path", f.path}, {"when", f.when}});
  return {{"title", w.title}, {"folder", w.folder}, {"path", w.path},     {"count", w.count}, {"days", w.days},
          {"state", w.state}, {"status", w.status}, {"last", w.last},     {"files", std::move(files)}};
}

std::vector<TraceRoot> trace_roots(const std::optional<std::filesystem::path>& documents,
                                   const std::optional<std::filesystem::path>& desktop,
                                   const std::filesystem::path& home) {
  std::vector<TraceRoot> roots;
  std::error_code ignored;
  auto known = [&](const std::optional<std::filesystem::path>& p, std::string_view ko, std::string_view en) {
    // When the comparison fails, as for a folder that does not exist, equivalent returns false and
    // the root stays in the list; scan_works passes over roots that are not directories.
    if (!p || p->empty() || std::filesystem::equivalent(*p, home, ignored)) return;
    roots.push_back({std::string(ko_en(ko, en)), *p});
  };
  known(documents, "문서", "Documents");
  known(desktop, "바탕 화면", "Desktop");
  const auto dev = home / "dev";
  if (std::filesystem::is_directory(dev, ignored)) roots.push_back({"~/dev", dev});
  return roots;
}

void walk_folder(const std::string& path, const std::string& label, const std::string& title, int depth,
                 std::vector<TraceFolder>& out, std::size_t& budget) {
  // A NUL inside the path would cut it short at c_str() and open a different folder.
  if (depth >= max_depth || budget == 0 || path.find('\0') != std::string::npos) return;
  // No O_NOFOLLOW here, unlike for subfolders: the starting folder may itself be a link.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  walk_open(fd, path, label, title, depth, out, budget);
}

std::optional<std::pair<Work, std::pair<int, file_time>>> summarize_folder(const TraceFolder& folder, file_time now) {
  if (folder.files.size() < 2) return std::nullopt;
  // Pointers into folder.files avoid copying the records; folder must outlive them, which it does
  // for this call.
  std::vector<const TraceFile*> files;
  for (const auto& f : folder.files) files.push_back(&f);
  // Newest first; files with equal times keep their listing order.
  std::ranges::stable_sort(files, std::greater<>{}, &TraceFile::modified);
  const file_time newest = files.front()->modified;

  Work w;
  w.title = folder.title;
  w.folder = folder.label;
  w.path = folder.path;
  w.count = folder.files.size();
  int rank;
  file_time age = 0;
  const bool future = newest > now;
  // A time near the lower limit makes the subtraction overflow; the age is then held at the
  // maximum, which lands in "done".
  if (!future && __builtin_sub_overflow(now, newest, &age)) age = std::numeric_limits<file_time>::max();
  w.days = future ? 0 : age / ticks_per_day;
  // Bounds are exact in ticks: just under 3 days is active with days 2, exactly 3 days is paused,
  // exactly 22 days is done. A file dated in the future counts as active with 0 days.
  if (future || age < 3 * ticks_per_day) {
    w.state = "active";
    w.status = ko_en("진행 중", "Active");
    rank = 1;
  } else if (age < 22 * ticks_per_day) {
    w.state = "paused";
    w.status = ui_english.load(std::memory_order_relaxed) ? fmt::format("Paused {}d", w.days)
                                                           : fmt::format("{}일 멈춤", w.days);
    rank = 0;
  } else {
    w.state = "done";
    w.status = ko_en("끝남", "Done");
    rank = 2;
  }
  // Up to three files are shown, while count above covers all that were kept.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, files.size()); ++i)
    w.files.push_back({files[i]->name, files[i]->path, time_label(files[i]->modified, false, now)});
  w.last = time_label(newest, true, now);
  return std::pair{std::move(w), std::pair{rank, newest}};
}

std::vector<Work> scan_works(const std::vector<TraceRoot>& roots, std::optional<file_time> now) {
  // Shared by the roots in order, so a large first root leaves less for the later ones.
  std::size_t budget = entry_budget;
  std::vector<TraceFolder> folders;
  for (const auto& root : roots) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(root.path, ignored)) continue;
    walk_folder(root.path.native(), root.label, root.label, 0, folders, budget);
  }
  // Fixed once, so all folders are rated and labelled against the same moment.
  const file_time at = now.value_or(now_file_time());
  std::vector<std::pair<Work, std::pair<int, file_time>>> works;
  for (const auto& folder : folders)
    if (auto w = summarize_folder(folder, at)) works.push_back(std::move(*w));
  std::ranges::stable_sort(works, [](const auto& a, const auto& b) {
    // The lower rank wins: paused 0, active 1, done 2. Equal rank and time keep the walk order.
    if (a.second.first != b.second.first) return a.second.first < b.second.first;
    return a.second.second > b.second.second;
  });
  std::vector<Work> out;
  // The cut comes after sorting, so it drops the lowest-ranked works and not the last ones walked.
  for (std::size_t i = 0; i < std::min(works.size(), max_works); ++i) out.push_back(std::move(works[i].first));
  return out;
}

std::chrono::system_clock::time_point to_time_point(file_time t) {
  // Whole seconds, held within a few centuries of 1970, keep any file time within the clock's
  // range; the labels show minutes at most.
  constexpr std::int64_t limit_seconds = std::int64_t(1) << 33;
  // The limit is 8,589,934,592 seconds, about 272 years. Tick 0 would be second -11,644,473,600
  // and is held at the lower limit.
  const std::int64_t seconds = std::clamp<std::int64_t>(t / ticks_per_second - epoch_gap, -limit_seconds, limit_seconds);
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::string time_label(file_time t, bool prefix, file_time now) {
  return corvane::time_label(to_time_point(t), prefix, to_time_point(now));
}

}  // namespace corvane::trace
