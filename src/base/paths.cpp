#include "base/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>

#include "base/errno_text.hpp"

namespace corvane {

namespace {

// The app's folder under an XDG base folder: $<variable>, else ~/<under_home>. The XDG rules
// ignore relative values.
std::expected<std::filesystem::path, std::string> xdg_app_dir(const char* variable, const char* under_home,
                                                              const char* not_found) {
  namespace fs = std::filesystem;
  if (const char* xdg = std::getenv(variable); xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / app_identifier;
  if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
    return fs::path(home) / under_home / app_identifier;
  return std::unexpected(std::string(not_found));
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_dir() {
  return xdg_app_dir("XDG_DATA_HOME", ".local/share", "사용자 데이터 폴더를 찾지 못했어요");
}

std::expected<std::filesystem::path, std::string> app_state_dir() {
  return xdg_app_dir("XDG_STATE_HOME", ".local/state", "상태 폴더를 찾지 못했어요");
}

namespace {

// Group and other bits off a file or folder of ours, by its path without following a link.
void close_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return;
  if (st.st_mode & 077) ::chmod(path.c_str(), st.st_mode & 07700);
}

}  // namespace

std::expected<void, std::string> make_private_folder(const std::filesystem::path& path) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("{}: 폴더를 만들지 못했어요 ({})", path.native(), errno_text(errno)));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::unexpected(fmt::format("{}: 폴더를 볼 수 없어요 ({})", path.native(), errno_text(errno)));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{}: 폴더가 아니에요", path.native()));
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return {};
  if (::chmod(path.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("{}: 다른 사용자가 볼 수 있는데 막지 못했어요 ({})", path.native(), errno_text(errno)));
  return {};
}

void close_to_others(const std::filesystem::path& path) {
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
    close_entry(it->path());
}

std::expected<std::filesystem::path, std::error_code> own_executable() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error);
  return self;
}

}  // namespace corvane
