/*
 * Turns a shell word and its run's starting folder into a path, and reads a file up to a cap. A
 * relative name needs its folder to exist on disk now, while an absolute one skips that check.
 * Nothing is kept between calls.
 */
#include "commands/command_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/process.hpp"
#include "tools/bodies/fs_util.hpp"

namespace corvane::command_files {

namespace {

// "~" and "~/…" as the user's home; nothing for another user's home.
std::optional<std::string> home_expanded(std::string path) {
  if (path == "~" || path.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home == nullptr) return std::nullopt;
    // The slash stays: with HOME=/home/u, "~/a" becomes "/home/u/a".
    return home + path.substr(1);
  }
  if (path.starts_with('~')) return std::nullopt;
  return path;
}

}  // namespace

bool is_folder(const std::string& path) {
  struct stat st {};
  // c_str() would end at an embedded NUL and stat a shorter path.
  return !holds_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> folder_here(const std::optional<std::string>& folder) {
  if (!folder) return std::nullopt;
  if (folder->empty()) return std::string();
  auto path = home_expanded(*folder);
  if (!path || !is_folder(*path)) return std::nullopt;
  return path;
}

std::optional<std::string> known_path(const shell_words::word& target, const std::optional<std::string>& folder) {
  if (target.expands || target.globs) return std::nullopt;
  auto path = home_expanded(target.text);
  // Passes on both a failed expansion and an absolute path, which needs no folder.
  if (!path || path->starts_with('/')) return path;
  auto base = folder_here(folder);
  if (!base) return std::nullopt;
  return base->empty() ? *path : *base + "/" + *path;
}

bool read_regular(const std::string& path, std::size_t cap, std::string& text) {
  text.clear();
  if (holds_nul(path)) return false;
  // O_NONBLOCK keeps open from waiting on a pipe without a writer; fstat then checks the very file
  // opened.
  platform::unique_fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  while (text.size() <= cap) {
    std::size_t had = text.size();
    text.resize(cap + 1);
    ssize_t got = ::read(file.get(), text.data() + had, cap + 1 - had);
    // Drops the unfilled tail; a failed read (-1) adds nothing, and EINTR tries again. With cap 4,
    // reading stops at 5 bytes.
    text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0 && !(got < 0 && errno == EINTR)) break;
  }
  return true;
}

}  // namespace corvane::command_files
