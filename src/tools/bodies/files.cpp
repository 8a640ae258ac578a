#include "tools/bodies/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fmt/format.h>
#include <random>

#include "base/file_store.hpp"
#include "base/utf8.hpp"
#include "tools/bodies/fs_util.hpp"
#include "tools/bodies/path_text.hpp"
#include "tools/bodies/trash.hpp"

namespace corvane {
namespace {

// As many links as the kernel follows in one path before it answers ELOOP.
constexpr int kMaxLinksFollowed = 40;

bool is_folder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A rename that fails with EEXIST instead of replacing whatever is at `to`.
int rename_no_replace(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// A hidden name beside the target's, cut on a character boundary so that it fits the folder's
// name limit even when the target's name uses all of it.
std::string temp_name(const std::string& folder, std::string_view base, unsigned random) {
  long asked = pathconf(folder.c_str(), _PC_NAME_MAX);
  std::size_t limit = asked > 0 ? static_cast<std::size_t>(asked) : NAME_MAX;
  std::string suffix = fmt::format(".{:08x}.tmp", random);
  std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
  return "." + std::string(utf8::prefix_bytes(base, room)) + suffix;
}

// Writes into a new file beside the target and renames it over the target, so the target holds
// either its old bytes or all the new ones; the old file goes to the trash just before. True when
// an old file went to the trash, or the error text.
std::expected<bool, std::string> replace_file(const std::string& target, std::string_view bytes) {
  const auto failed = [](int error) { return std::unexpected("저장하지 못했어요: " + errno_text(error)); };
  auto split = split_last(target);
  std::string folder(split ? split->parent : std::string_view("."));
  std::string base(split ? split->name : std::string_view("file"));
  struct stat old {};
  bool had_old = stat(target.c_str(), &old) == 0;
  if (had_old && S_ISDIR(old.st_mode)) return failed(EISDIR);

  std::random_device seed;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = join_path(folder, temp_name(folder, base, seed()));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failed(errno);
  }
  if (fd < 0) return failed(EEXIST);
  // The new file keeps the old one's permissions (an executable script stays executable).
  if (had_old) (void)fchmod(fd, old.st_mode & 07777);
  int error = write_all(fd, bytes);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return failed(error);
  }
  auto trashed = trash_replaced_file(target);
  if (!trashed) {
    ::unlink(temp.c_str());
    return trashed;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return failed(error);
  }
  return trashed;
}

}  // namespace

std::expected<std::string, int> follow_links(std::string path) {
  bool followed = false;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinksFollowed) return std::unexpected(ELOOP);
    std::string to(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), to.data(), to.size());
    if (n < 0) return std::unexpected(errno);
    to.resize(static_cast<std::size_t>(n));
    if (!to.starts_with('/')) {
      auto split = split_last(path);
      to = join_path(split ? split->parent : std::string_view("."), to);
    }
    path = std::move(to);
    followed = true;
  }
  if (!followed) return path;
  auto split = split_last(path);
  if (!split) return path;
  char* folder = realpath(std::string(split->parent).c_str(), nullptr);
  if (folder == nullptr) return path;
  std::string real = join_path(folder, split->name);
  std::free(folder);
  return real;
}

std::string write_destination(std::string_view path) {
  if (holds_nul(path)) return std::string(path);
  return follow_links(std::string(path)).value_or(std::string(path));
}

std::expected<std::string, std::string> write_text_file(std::string_view path, std::string_view text) {
  if (!path.starts_with('/')) return std::unexpected("절대 경로로 알려 주세요.");
  if (holds_nul(path)) return std::unexpected("저장하지 못했어요: " + errno_text(EINVAL));
  // Writing through a link changes the file it points to; the link itself stays.
  auto target = follow_links(std::string(path));
  if (!target) return std::unexpected("저장하지 못했어요: " + errno_text(target.error()));
  auto split = split_last(*target);
  if (!split || !is_folder(std::string(split->parent))) return std::unexpected("저장할 폴더가 없어요.");
  auto replaced = replace_file(*target, text);
  if (!replaced) return std::unexpected(std::move(replaced.error()));
  if (*replaced) return fmt::format("저장했어요: {} (예전 파일은 휴지통으로 옮겼어요)", path);
  return fmt::format("저장했어요: {}", path);
}

std::expected<std::string, std::string> move_into_folder(std::string_view path, std::string_view to) {
  std::string folder(to);
  if (holds_nul(to) || !is_folder(folder)) return std::unexpected("옮길 폴더가 없어요.");
  if (holds_nul(path)) return std::unexpected("옮기지 못했어요: " + errno_text(EINVAL));
  auto split = split_last(path);
  if (!split) return std::unexpected("옮길 대상을 모르겠어요.");
  std::string destination = join_path(folder, split->name);
  if (path_exists(destination)) return std::unexpected("그 폴더에 같은 이름이 이미 있어요.");
  int error = rename_no_replace(std::string(path), destination);
  if (error == EEXIST) return std::unexpected("그 폴더에 같은 이름이 이미 있어요.");
  if (error != 0) return std::unexpected("옮기지 못했어요: " + errno_text(error));
  return fmt::format("옮겼어요: {}", destination);
}

std::expected<std::string, std::string> rename_entry(std::string_view path, std::string_view new_name) {
  if (new_name.empty() || new_name.find_first_of("\\/:") != std::string_view::npos)
    return std::unexpected("새 이름에는 경로 글자(\\ / :)를 넣을 수 없어요.");
  if (holds_nul(path) || holds_nul(new_name))
    return std::unexpected("이름을 바꾸지 못했어요: " + errno_text(EINVAL));
  auto split = split_last(path);
  std::string destination = split ? join_path(split->parent, new_name) : join_path(path, new_name);
  if (path_exists(destination)) return std::unexpected("같은 이름이 이미 있어요.");
  int error = rename_no_replace(std::string(path), destination);
  if (error == EEXIST) return std::unexpected("같은 이름이 이미 있어요.");
  if (error != 0) return std::unexpected("이름을 바꾸지 못했어요: " + errno_text(error));
  return fmt::format("바꿨어요: {}", destination);
}

}  // namespace corvane
