#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::trace {

// A file time as Trace counts it: 100-nanosecond units since 1601-01-01 UTC, signed 64-bit, so
// the state boundaries below are exact whole numbers.
using file_time = std::int64_t;
inline constexpr file_time ticks_per_second = 10'000'000;
inline constexpr file_time ticks_per_day = 86400 * ticks_per_second;
file_time to_file_time(std::int64_t unix_seconds, std::int64_t nanoseconds);
file_time to_file_time(std::chrono::system_clock::time_point t);

struct TraceRoot {
  std::string label;
  std::filesystem::path path;
};

struct TraceFile {
  std::string name;
  std::string path;
  file_time modified = 0;
};

// One folder in which the walk kept files.
struct TraceFolder {
  std::string label;  // the root label and the folders below it, joined by "/"
  std::string title;  // the folder's own name; the root label for the root itself
  std::string path;
  std::vector<TraceFile> files;
};

struct WorkFile {
  std::string name, path, when;
};

struct Work {
  std::string title, folder, path;
  std::uint64_t count = 0;
  std::int64_t days = 0;
  std::string state, status, last;
  std::vector<WorkFile> files;
};

// {"title","folder","path","count","days","state","status","last","files"} in that order.
nlohmann::ordered_json work_json(const Work& w);

// The roots, in order: Documents ("문서" / "Documents"), Desktop ("바탕 화면" / "Desktop"), each
// when known and not the home folder itself (how xdg-user-dirs marks one switched off), and
// `dev` ("~/dev") when it is an existing folder.
std::vector<TraceRoot> trace_roots(const std::optional<std::filesystem::path>& documents,
                                   const std::optional<std::filesystem::path>& desktop,
                                   const std::filesystem::path& home);

// The whole scan over the roots: at most 12 works, paused first, then active, then done, newest
// first within each. Blocking: run it on the blocking pool. `now` is read after the walk unless
// given.
inline constexpr std::size_t entry_budget = 30000;
std::vector<Work> scan_works(const std::vector<TraceRoot>& roots, std::optional<file_time> now = std::nullopt);

// Lists `path` and the folders below it to depth 4, spending one unit of `budget` per entry read.
void walk_folder(const std::string& path, const std::string& label, const std::string& title, int depth,
                 std::vector<TraceFolder>& out, std::size_t& budget);

// A work for a folder with at least two kept files, with its sort key (state rank, newest).
std::optional<std::pair<Work, std::pair<int, file_time>>> summarize_folder(const TraceFolder& folder, file_time now);

std::chrono::system_clock::time_point to_time_point(file_time t);
// The short label of a file time (see base/time_label), `now` being the moment of the call.
std::string time_label(file_time t, bool prefix, file_time now);

}  // namespace corvane::trace
