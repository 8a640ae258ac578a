/*
 * Works out where the tool pipe's socket lives and opens client connections to it. tool_pipe_dir
 * picks the folder and checks its owner and mode, tool_pipe_path_in adds a checked name, and
 * connect_tool_pipe connects to the result and compares the peer's uid with our own. Failures come
 * back as text for the caller to log or replace.
 */
#include "tools/pipe/path.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/errno_text.hpp"

namespace corvane {

namespace {

// A folder only this user may enter: a directory (not a link) owned by us with no group or
// other bits. Our own folder with looser bits is tightened; anyone else's is refused.
std::expected<void, std::string> check_private_dir(const std::string& dir, bool fix_mode) {
  struct stat st {};
  // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test below.
  if (lstat(dir.c_str(), &st) != 0) return std::unexpected(fmt::format("{}: {}", dir, errno_text(errno)));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{}: not a folder", dir));
  if (st.st_uid != getuid()) return std::unexpected(fmt::format("{}: owned by another user", dir));
  // Any group or other bit counts: 0755 & 077 leaves 055, so the folder is set to 0700 when
  // fix_mode is on and refused otherwise.
  if ((st.st_mode & 077) != 0) {
    if (!fix_mode || chmod(dir.c_str(), 0700) != 0) return std::unexpected(fmt::format("{}: open to other users", dir));
  }
  return {};
}

// Looser than the check above: only writing by others rules it out, so 0755 passes and 0775 does
// not.
bool is_own_runtime_dir(const std::string& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 022) == 0;
}

}  // namespace

std::expected<std::string, std::string> tool_pipe_dir(bool create) {
  const auto uid = getuid();
  std::string runtime = fmt::format("/run/user/{}", uid);
  std::string dir = is_own_runtime_dir(runtime) ? runtime + "/corvane" : fmt::format("/tmp/corvane-{}", uid);
  // EEXIST is no failure, because the check that follows judges a folder that was already there.
  if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("{}: {}", dir, errno_text(errno)));
  if (auto ok = check_private_dir(dir, create); !ok) return std::unexpected(ok.error());
  return dir;
}

bool valid_pipe_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::expected<std::string, std::string> tool_pipe_path_in(std::string_view dir, std::string_view name) {
  if (!valid_pipe_name(name)) return std::unexpected(fmt::format("bad pipe name: {}", name));
  std::string path = fmt::format("{}/{}", dir, name);
  // An equal length is refused too, which leaves a byte for the closing NUL: with Linux's 108
  // bytes the longest path is 107.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::unexpected(fmt::format("pipe path too long: {}", path));
  return path;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  return cred.uid;
}

std::expected<int, std::string> connect_tool_pipe(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return std::unexpected("pipe path too long");
  // addr started zeroed, so a NUL already follows the copied bytes.
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_text(errno));
  int rc;
  do rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, since close may overwrite errno.
    int error = errno;
    close(fd);
    return std::unexpected(errno_text(error));
  }
  auto uid = peer_uid(fd);
  if (!uid || *uid != getuid()) {
    close(fd);
    return std::unexpected("the pipe belongs to another user");
  }
  return fd;
}

}  // namespace corvane
