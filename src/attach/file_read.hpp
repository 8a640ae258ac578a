#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

// Bounded whole-file reads. The size test and the read go through one descriptor and the read
// stops one byte past the limit, so a file that grows, or a file system that reports a wrong
// size, can never make a reader hold more than its limit.
namespace corvane::attach {

inline constexpr uint64_t image_limit = 5'242'880;
inline constexpr uint64_t pdf_limit = 33'554'432;
inline constexpr uint64_t package_limit = 52'428'800;
inline constexpr uint64_t text_file_limit = 204'800;

enum class read_fault { open, not_regular, too_big, read };
struct read_error {
  read_fault fault;
  int err = 0;  // errno for open and read
};

// Owns one descriptor.
class fd_guard {
 public:
  explicit fd_guard(int fd) : fd_(fd) {}
  ~fd_guard();
  fd_guard(fd_guard&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  fd_guard& operator=(fd_guard&&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to a new owner.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct opened_file {
  fd_guard fd;
  uint64_t size = 0;  // when it was opened
};

// A regular file no larger than `limit` (links followed), open for reading, for readers that
// take it piece by piece.
std::expected<opened_file, read_error> open_bounded(std::string_view path, uint64_t limit);

std::expected<std::string, read_error> read_bounded(std::string_view path, uint64_t limit);

// The text of a failed open or read: "파일을 열 수 없어요: …", "파일이 아니에요", "너무 커요 …".
std::string read_error_message(read_error error, uint64_t limit);

// The operating system's description with its error number.
std::string os_error_text(int err);

std::string open_error_text(int err);   // "파일을 열 수 없어요: …"
std::string read_error_text(int err);   // "파일을 읽을 수 없어요: …"
std::string too_big_text(uint64_t limit);

// Metadata test before a read: a regular file (links followed) no larger than `limit`.
std::expected<void, std::string> check_file(std::string_view path, uint64_t limit);

// The whole file of a package reader, or its error text (opening, reading, size, kind).
std::expected<std::string, std::string> read_whole(std::string_view path, uint64_t limit);

// The whole file (at most `limit` bytes) in Base64.
std::expected<std::string, std::string> file_base64(std::string_view path, uint64_t limit);

}  // namespace corvane::attach
