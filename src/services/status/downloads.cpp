#include "services/status/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "base/utf8.hpp"

namespace corvane::status {
namespace fs = std::filesystem;
namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return low(x) == low(y);
  });
}

// The later of the entry's birth and last-write times, without following a link; nothing for
// a link or a folder.
std::optional<std::chrono::system_clock::time_point> file_time(const fs::path& path) {
  struct statx st{};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME | STATX_BTIME, &st) != 0)
    return std::nullopt;
  if (!S_ISREG(st.stx_mode)) return std::nullopt;
  auto as_time = [](const statx_timestamp& t) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  };
  auto t = as_time(st.stx_mtime);
  if (st.stx_mask & STATX_BTIME) t = std::max(t, as_time(st.stx_btime));
  return t;
}

}  // namespace

bool is_partial_download(std::string_view name) {
  static constexpr std::array<std::string_view, 6> marks{"crdownload", "part", "partial", "download", "opdownload", "!ut"};
  const auto dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return std::ranges::any_of(marks, [&](std::string_view m) { return iequals_ascii(ext, m); });
}

std::set<std::string> partial_downloads(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (utf8::is_valid(name) && is_partial_download(name)) names.insert(name);
  }
  return names;
}

std::optional<finished_download> newest_download(const fs::path& folder, std::chrono::system_clock::time_point since) {
  std::optional<finished_download> best;
  std::chrono::system_clock::time_point best_time{};
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!utf8::is_valid(name) || is_partial_download(name)) continue;
    auto t = file_time(it->path());
    if (!t || *t < since) continue;
    if (!best || *t >= best_time) {
      best = finished_download{name, it->path().string()};
      best_time = *t;
    }
  }
  return best;
}

downloads_watch::downloads_watch(fs::path folder, std::shared_ptr<sys_publisher> out)
    : folder_(std::move(folder)), out_(std::move(out)) {}

void downloads_watch::prime() { on_change(); }

void downloads_watch::on_change() {
  seen_.update([&](std::optional<std::set<std::string>>& last) {
    auto now = partial_downloads(folder_);
    if (!last) {
      last = std::move(now);
      return;
    }
    auto& seen = *last;
    for (const auto& name : now) {
      if (seen.contains(name)) continue;
      const auto dot = name.rfind('.');
      const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
      // Chrome's placeholder name before the real one is known.
      if (stem.size() >= 11 && stem.starts_with("Unconfirmed")) continue;
      out_->emit(download_event{"start", stem, ""});
    }
    const bool vanished = std::ranges::any_of(seen, [&](const std::string& name) { return !now.contains(name); });
    if (vanished)
      if (auto done = newest_download(folder_, std::chrono::system_clock::now() - std::chrono::seconds(2)))
        out_->emit(download_event{"done", done->name, done->path});
    seen = std::move(now);
  });
}

}  // namespace corvane::status
