#include "base/log.hpp"

#include <fcntl.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>

#include "base/redact.hpp"

namespace corvane {
namespace {

// A process started with standard error closed would hand that descriptor to the next file it
// opens, and every log line would then be written into that file. /dev/null holds the place
// from start-up instead (before main, so before anything of ours opens a file), and the lines
// are dropped as promised. Not close-on-exec: it stands for standard error in children too.
[[maybe_unused]] const bool stderr_place_held = [] {
  if (::fcntl(STDERR_FILENO, F_GETFD) != -1 || errno != EBADF) return false;
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0) return false;
  if (fd != STDERR_FILENO) {  // a lower standard stream was closed too and took it
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  return true;
}();

std::mutex& stderr_lock() {
  static std::mutex lock;
  return lock;
}

void write_whole(std::string_view line) {
  std::lock_guard guard(stderr_lock());
  const char* at = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // no stream or a broken one: the line is dropped
    at += n;
    left -= static_cast<size_t>(n);
  }
}

void write_line(std::string_view body) {
  std::string line;
  line.reserve(body.size() + 11);
  line.append("[corvane] ").append(body).push_back('\n');
  write_whole(line);
}

}  // namespace

void log_line(std::string_view message) { write_line(redact_secrets(message)); }

void log_fixed(std::string_view message) { write_line(message); }

}  // namespace corvane
