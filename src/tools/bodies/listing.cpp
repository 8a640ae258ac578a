/*
 * Turns one folder into a sorted text listing. The entries are read with their metadata through
 * the open directory, ordered by a lower-cased key held beside each, and printed up to the line
 * limit. A folder that cannot be opened gives an error text, while an entry that cannot be
 * examined is only dropped.
 */
#include "tools/bodies/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <vector>

#include "tools/bodies/fs_util.hpp"
#include "base/utf8.hpp"

namespace corvane {
namespace {

constexpr std::size_t max_lines = 200;

struct FolderEntry {
  std::string name;
  bool is_folder = false;
  std::uint64_t size = 0;
};

struct dir_closer {
  void operator()(DIR* d) const { closedir(d); }
};

// Entries in the order the system returns them. An entry whose own metadata cannot be read
// (it vanished meanwhile) is left out. A link is never a folder here, whatever it points to.
std::vector<FolderEntry> folder_entries(DIR* dir) {
  std::vector<FolderEntry> entries;
  // The descriptor still belongs to dir, so it is not closed here. Looking names up relative to it
  // needs no joined path and stays with the opened folder even if that is renamed meanwhile.
  int fd = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    std::string_view raw = e->d_name;
    if (raw == "." || raw == "..") continue;
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({utf8::lossy(raw), S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)});
  }
  return entries;
}

// Units step by 1024. KB is cut down to a whole number, while MB and GB keep one decimal: 1535
// gives "1KB" and 1572864 gives "1.5MB".
std::string size_text(std::uint64_t size) {
  if (size < 1024) return fmt::format("{}B", size);
  if (size < 1048576) return fmt::format("{}KB", size / 1024);
  if (size < 1073741824) return fmt::format("{:.1f}MB", static_cast<double>(size) / 1048576.0);
  return fmt::format("{:.1f}GB", static_cast<double>(size) / 1073741824.0);
}

}  // namespace

std::expected<std::string, std::string> list_folder(std::string_view path) {
  auto refuse = [](int error) {
    return std::unexpected("폴더를 열 수 없어요: " + errno_text(error));
  };
  if (holds_nul(path)) return refuse(EINVAL);
  std::string native(path);
  std::unique_ptr<DIR, dir_closer> dir(opendir(native.c_str()));
  if (!dir) return refuse(errno);
  std::vector<FolderEntry> entries = folder_entries(dir.get());

  struct keyed {
    std::string key;
    // Points into entries, which must not grow or be moved while sorted is in use.
    const FolderEntry* entry;
  };
  std::vector<keyed> sorted;
  sorted.reserve(entries.size());
  for (const auto& e : entries) sorted.push_back({utf8::to_lower(e.name), &e});
  // Byte order of UTF-8 is code-point order; a prefix sorts first.
  std::ranges::stable_sort(sorted, [](const keyed& a, const keyed& b) {
    // Within one kind, names that differ only in case have equal keys and keep the order the
    // system returned.
    if (a.entry->is_folder != b.entry->is_folder) return a.entry->is_folder;
    return a.key < b.key;
  });

  std::string text;
  std::size_t shown = std::min(sorted.size(), max_lines);
  for (std::size_t i = 0; i < shown; ++i) {
    const FolderEntry& e = *sorted[i].entry;
    if (i > 0) text += '\n';
    text += e.is_folder ? fmt::format("[폴더] {}", e.name) : fmt::format("{} ({})", e.name, size_text(e.size));
  }
  // With 203 entries, 200 are printed and this line counts the other 3.
  if (sorted.size() > max_lines) text += fmt::format("\n… 그 밖에 {}개 더", sorted.size() - max_lines);
  if (text.empty()) return "빈 폴더예요.";
  return text;
}

}  // namespace corvane
