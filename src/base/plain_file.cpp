#include "base/plain_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

std::optional<std::string> read_plain_file(const std::string& path, const plain_file_read& how) {
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (how.follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 &&
      static_cast<std::size_t>(st.st_size) <= how.limit) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == data.size()) bytes = std::move(data);
  }
  if (how.seen) *how.seen = st;
  ::close(fd);
  return bytes;
}

}  // namespace corvane
