// Apart from trash.cpp: write_file's body is linked into the tool server, which must not load
// the desktop's trash (GIO) at each of its starts; the app installs the trash at start-up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>

#include "platform/process.hpp"
#include "tools/bodies/files.hpp"
#include "tools/bodies/fs_util.hpp"
#include "tools/bodies/trash.hpp"

namespace corvane {
namespace {

trash_call& replaced_file_trash() {
  static trash_call trash;
  return trash;
}

int copy_bytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t put = 0; put < got;) {
      ssize_t wrote = ::write(to, buffer + put, static_cast<std::size_t>(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return errno;
      put += wrote;
    }
  }
}

// A copy of the regular file `path` beside it under a hidden name, with its permissions (and,
// where allowed, its owner); the copy's path, or the errno.
std::expected<std::string, int> copy_beside(const std::string& path, const struct stat& st) {
  platform::unique_fd from(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (from.get() < 0) return std::unexpected(errno);
  auto slash = path.rfind('/');
  std::string copy = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".corvane-kept-XXXXXX";
  platform::unique_fd to(::mkostemp(copy.data(), O_CLOEXEC));
  if (to.get() < 0) return std::unexpected(errno);
  int error = copy_bytes(from.get(), to.get());
  if (error == 0 && ::fchmod(to.get(), st.st_mode & 07777) != 0) error = errno;
  if (error == 0) (void)!::fchown(to.get(), st.st_uid, st.st_gid);
  if (error != 0) {
    ::unlink(copy.c_str());
    return std::unexpected(error);
  }
  return copy;
}

}  // namespace

void set_replaced_file_trash(trash_call trash) { replaced_file_trash() = std::move(trash); }

std::expected<bool, std::string> trash_replaced_file(const std::string& target) {
  if (!path_exists(target)) return false;
  const trash_call& trash = replaced_file_trash();
  // Without a trash nothing is replaced: the old file must not be lost for good.
  auto moved = trash ? trash(target) : std::unexpected(std::string("no trash"));
  if (!moved) return std::unexpected(fmt::format("예전 파일을 휴지통으로 옮기지 못해서 바꾸지 않았어요: {}", moved.error()));
  return true;
}

std::expected<void, std::string> keep_copy_in_trash(const std::string& target) {
  auto refused = [&](std::string why) {
    return std::unexpected(fmt::format("예전 파일을 휴지통에 남겨 두지 못해서 실행하지 않았어요: {} ({})", target, why));
  };
  if (holds_nul(target)) return {};
  const std::string file = write_destination(target);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const trash_call& trash = replaced_file_trash();
  if (!trash) return refused("no trash");
  // The file itself goes to the trash, which then knows where it came from; the copy takes its
  // place under its name, never over a file that appeared there meanwhile.
  auto copy = copy_beside(file, st);
  if (!copy) return refused(errno_text(copy.error()));
  if (auto moved = trash(file); !moved) {
    ::unlink(copy->c_str());
    return refused(moved.error());
  }
  if (::renameat2(AT_FDCWD, copy->c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    // File systems without RENAME_NOREPLACE: a hard link is as careful about what is there.
    if ((error == EINVAL || error == ENOSYS) && ::link(copy->c_str(), file.c_str()) == 0) {
      ::unlink(copy->c_str());
      return {};
    }
    return refused(fmt::format("{}; 복사본: {}", errno_text(error), *copy));
  }
  return {};
}

}  // namespace corvane
