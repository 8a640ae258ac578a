#include "base/log.hpp"

#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>

#include "base/redact.hpp"

namespace corvane {
namespace {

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
