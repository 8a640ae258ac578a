#pragma once
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/errno_text.hpp"

namespace corvane {

// Linux paths cannot hold NUL; a path that does is refused before any system call could read
// a shorter one in its place.
inline bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Whether the path names anything: a file, a folder or a link, a dangling link counting (links
// are not followed). Empty and NUL-holding paths name nothing.
inline bool path_exists(std::string_view path) {
  if (path.empty() || holds_nul(path)) return false;
  struct stat st {};
  return lstat(std::string(path).c_str(), &st) == 0;
}

// Whether the path names a regular file, links followed: what a shell's ">" would empty.
inline bool regular_file_exists(std::string_view path) {
  if (path.empty() || holds_nul(path)) return false;
  struct stat st {};
  return stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace corvane
