/*
 * Reads regular files into memory without ever holding more than a caller's limit, and turns
 * failures into Korean messages. A path first passes a NUL check, then is opened, and the kind and
 * size tests and the read all use that one descriptor. The read yields a fault with its errno,
 * which the outer functions word for the user. The metadata check stands apart: it goes by path
 * alone, so its answer may be outdated by the time a read starts, and the read tests everything
 * again.
 */
#include "attach/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <system_error>

#include "base/base64.hpp"

namespace corvane::attach {
namespace {

constexpr std::string_view not_a_file = "파일이 아니에요";

// A path with a NUL byte would be cut short by the system call and name another file.
std::expected<std::string, int> system_path(std::string_view path) {
  // EINVAL lets the refusal travel the same path as an errno from the system call.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  return std::string(path);
}

}  // namespace

std::string os_error_text(int err) {
  return fmt::format("{} (os error {})", std::system_category().message(err), err);
}
std::string open_error_text(int err) { return "파일을 열 수 없어요: " + os_error_text(err); }
std::string read_error_text(int err) { return "파일을 읽을 수 없어요: " + os_error_text(err); }
std::string too_big_text(uint64_t limit) {
  // Whole units, rounded down: a limit of 5'242'880 shows as 5MB.
  return fmt::format("너무 커요 ({}MB 넘음)", limit / 1'048'576);
}

fd_guard::~fd_guard() {
  // A guard that was moved from or released holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

std::expected<opened_file, read_error> open_bounded(std::string_view path, uint64_t limit) {
  auto name = system_path(path);
  if (!name) return std::unexpected(read_error{read_fault::open, name.error()});
  // O_NONBLOCK: a path swapped for a FIFO after the caller's test must not hang the reader.
  fd_guard fd(::open(name->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(read_error{read_fault::open, errno});
  struct stat st{};
  // The errno is copied into the result before the guard's destructor runs, so closing the
  // descriptor cannot replace it.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(read_error{read_fault::read, errno});
  // Opening a directory read-only succeeds, so the kind has to be tested here, before st_size is
  // given any meaning.
  if (!S_ISREG(st.st_mode)) return std::unexpected(read_error{read_fault::not_regular});
  if (static_cast<uint64_t>(st.st_size) > limit)
    return std::unexpected(read_error{read_fault::too_big});
  return opened_file{std::move(fd), static_cast<uint64_t>(st.st_size)};
}

std::expected<std::string, read_error> read_bounded(std::string_view path, uint64_t limit) {
  auto opened = open_bounded(path, limit);
  if (!opened) return std::unexpected(opened.error());
  const fd_guard& fd = opened->fd;
  const uint64_t file_size = opened->size;

  std::string data;
  // The reported size is only a hint for the first allocation; the loop bounds the read. The
  // buffer is read into as it is, never filled with zeros first.
  size_t want = static_cast<size_t>(std::min<uint64_t>(file_size, limit)) + 1;
  size_t got = 0;
  int error = 0;
  bool at_end = false;
  // Fills the buffer from `got` on; a short read just goes round again, and only a read of 0 bytes
  // counts as the end.
  const auto read_into = [&](char* buffer, size_t size) {
    while (got < size) {
      const ssize_t n = ::read(fd.get(), buffer + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      if (n == 0) {
        at_end = true;
        break;
      }
      got += static_cast<size_t>(n);
    }
    return got;
  };
  for (;;) {
    // Growing keeps the bytes read so far, since the string's length equals `got` after each pass.
    // A 10-byte file asks for 11, so the end shows in the first pass without a second allocation.
    data.resize_and_overwrite(want, read_into);
    if (error != 0) return std::unexpected(read_error{read_fault::read, error});
    if (at_end) break;
    if (got > limit) return std::unexpected(read_error{read_fault::too_big});
    // Reached only with a full buffer and got <= limit, so the new size is always larger: 11 bytes
    // become 22, capped at limit + 1.
    want = static_cast<size_t>(std::min<uint64_t>(uint64_t(got) * 2, limit + 1));
  }
  if (got > limit) return std::unexpected(read_error{read_fault::too_big});
  return data;
}

std::expected<void, std::string> check_file(std::string_view path, uint64_t limit) {
  auto name = system_path(path);
  if (!name) return std::unexpected(open_error_text(name.error()));
  struct stat st{};
  if (::stat(name->c_str(), &st) != 0) return std::unexpected(open_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(not_a_file));
  if (static_cast<uint64_t>(st.st_size) > limit) return std::unexpected(too_big_text(limit));
  return {};
}

std::string read_error_message(read_error error, uint64_t limit) {
  switch (error.fault) {
    case read_fault::open: return open_error_text(error.err);
    case read_fault::read: return read_error_text(error.err);
    case read_fault::not_regular: return std::string(not_a_file);
    case read_fault::too_big: return too_big_text(limit);
  }
  // Reached only by a value outside the enumerators.
  return read_error_text(error.err);
}

std::expected<std::string, std::string> read_whole(std::string_view path, uint64_t limit) {
  auto data = read_bounded(path, limit);
  if (!data) return std::unexpected(read_error_message(data.error(), limit));
  return std::move(*data);
}

std::expected<std::string, std::string> file_base64(std::string_view path, uint64_t limit) {
  auto data = read_bounded(path, limit);
  if (!data) {
    switch (data.error().fault) {
      case read_fault::not_regular: return std::unexpected(std::string(not_a_file));
      case read_fault::too_big: return std::unexpected(too_big_text(limit));
      case read_fault::open:
      // Unlike read_error_message, a failed open is worded as a failed read here.
      case read_fault::read: return std::unexpected(read_error_text(data.error().err));
    }
  }
  return base64_encode(*data);
}

}  // namespace corvane::attach
