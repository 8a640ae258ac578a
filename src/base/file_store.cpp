#include "base/file_store.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <fmt/format.h>
#include <system_error>
#include <utility>

#include "base/log.hpp"

namespace corvane {
namespace {

constexpr std::string_view left_alone = "원래 파일은 그대로예요";
constexpr std::string_view moved_away = "읽지 못한 원래 파일은 옆에 .bad 이름으로 옮겨 두었어요";

std::string reason(int error) { return std::generic_category().message(error); }

// A descriptor closed when it goes out of scope, unless closed before (to see the error).
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor() { close(); }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  // 0, or the errno of a failed close (after which the descriptor is gone all the same).
  int close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The longest start of `name` within `room` bytes that does not end inside a UTF-8 sequence.
std::string_view cut_name(std::string_view name, size_t room) {
  if (name.size() <= room) return name;
  size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// A name beside the store's: `prefix`, the store's name cut to fit, `suffix`. A store name may
// already be as long as a name can be, and the temporary and set-aside names must still fit.
std::string beside(std::string_view name, std::string_view prefix, std::string_view suffix) {
  const size_t room = NAME_MAX - prefix.size() - suffix.size();
  std::string out(prefix);
  out.append(cut_name(name, room)).append(suffix);
  return out;
}

// The whole file, or why it cannot be used.
std::expected<std::string, std::string> read_all(int fd, size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(reason(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::string("파일 자리에 폴더가 있어요"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("보통 파일이 아니에요"));
  const auto too_big = [&] { return fmt::format("한도 {} 바이트보다 커요", limit); };
  if (uint64_t(st.st_size) > limit) return std::unexpected(too_big());
  std::string out;
  out.reserve(size_t(st.st_size));
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(reason(errno));
    if (n == 0) return out;
    if (out.size() + size_t(n) > limit) return std::unexpected(too_big());  // grew meanwhile
    out.append(chunk, size_t(n));
  }
}

// Moves the unusable file to `<name>.bad`, or `.bad.1`, `.bad.2`… when those are taken: each
// is a copy the store could not use, and replacing an earlier one would lose it for good (a
// rename here never replaces anything). 0, or the errno that stopped it.
// `moved_to` gets the name it took.
int move_aside(int dir, const std::string& name, std::string& moved_to) {
  for (int n = 0; n < 100; ++n) {
    std::string bad = beside(name, "", n == 0 ? std::string(".bad") : fmt::format(".bad.{}", n));
    if (::renameat2(dir, name.c_str(), dir, bad.c_str(), RENAME_NOREPLACE) == 0) {
      moved_to = std::move(bad);
      return 0;
    }
    if (errno == ENOENT) return 0;  // gone meanwhile: nothing left to overwrite
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

std::atomic<uint64_t> temp_counter{0};

// The name of a temporary file of the store `name` ('.', the name cut to fit, ".PID-N.tmp"): its
// writer's pid, or nothing for any other name.
std::optional<pid_t> temporary_of(std::string_view entry, std::string_view name) {
  if (!entry.starts_with('.') || !entry.ends_with(".tmp")) return std::nullopt;
  const std::string_view middle = entry.substr(0, entry.size() - 4);
  const size_t dot = middle.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  const std::string_view tag = middle.substr(dot + 1);
  const size_t dash = tag.find('-');
  pid_t pid = 0;
  uint64_t n = 0;
  const auto whole = [](std::string_view digits, auto& value) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && error == std::errc{} && end == digits.data() + digits.size();
  };
  if (dash == std::string_view::npos || !whole(tag.substr(0, dash), pid) || !whole(tag.substr(dash + 1), n) || pid <= 0)
    return std::nullopt;
  if (entry != beside(name, ".", fmt::format(".{}.tmp", tag))) return std::nullopt;
  return pid;
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(size_t(n));
  }
  return 0;
}

file_store::file_store(std::filesystem::path path, size_t limit)
    : path_(std::move(path)), limit_(limit) {
  const std::string& text = path_.native();
  if (text.find('\0') != std::string::npos) {
    std::string shown;
    for (char c : text) shown += c ? std::string(1, c) : std::string("\\0");
    refusal_ = fmt::format("{}: 경로에 NUL 글자가 있어 이 파일은 읽지도 쓰지도 않아요", shown);
  } else if (!path_.has_filename() || path_.filename() == "." || path_.filename() == "..") {
    refusal_ = fmt::format("{}: 파일 이름이 없는 경로라 읽지도 쓰지도 않아요", text);
  }
}

std::expected<std::optional<std::string>, std::string> file_store::load() {
  if (!refusal_.empty()) return std::unexpected(refusal_);
  // Non-blocking, so a pipe in the file's place is refused instead of waiting for a writer.
  descriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd && errno == ENOENT) return std::nullopt;
  auto bytes = fd ? read_all(fd.get(), limit_)
                  : std::expected<std::string, std::string>(std::unexpected(reason(errno)));
  if (bytes) return std::optional(std::move(*bytes));
  // Whatever the cause, even a passing one, the file is kept: saving over it could lose the
  // only copy, while moving it aside loses nothing.
  unusable_ = true;
  return std::unexpected(fmt::format(
      "{}: 읽지 못했어요 ({}). 다음에 저장할 때 옆에 .bad 이름으로 옮겨 두고 새로 써요",
      path_.native(), bytes.error()));
}

void file_store::set_aside() { unusable_ = true; }

std::expected<void, std::string> file_store::save(std::string_view bytes) {
  if (!refusal_.empty()) return std::unexpected(refusal_);
  if (bytes.size() > limit_) {
    last_error_ = EFBIG;
    return std::unexpected(fmt::format("{}: 저장하지 않았어요 ({} 바이트로 한도 {} 바이트를 넘어요). {}",
                                       path_.native(), bytes.size(), limit_, left_alone));
  }
  const uint64_t call = ++calls_;
  std::string warning;
  std::expected<void, std::string> result;
  {
    std::lock_guard hold(save_lock_);
    if (call < written_) return {};  // a later call's bytes are already on disk
    result = write_locked(bytes, warning);
    if (result) written_ = call;
  }
  if (!warning.empty()) log_line(warning);  // outside the lock: the log has its own
  return result;
}

int file_store::sweep_temporaries() {
  if (!refusal_.empty()) return 0;
  const std::string name = path_.filename().native();
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
  std::error_code error;
  int removed = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto pid = temporary_of(it->path().filename().native(), name);
    if (!pid || *pid == ::getpid() || ::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::optional<std::filesystem::path> file_store::take_moved_aside() {
  std::lock_guard hold(save_lock_);
  return std::exchange(moved_to_, std::nullopt);
}

std::expected<void, std::string> file_store::write_locked(std::string_view bytes,
                                                          std::string& warning) {
  const auto failed = [&](std::string_view what, int error) {
    last_error_ = error;
    return std::unexpected(fmt::format("{}: 저장하지 못했어요 ({}: {}). {}", path_.native(), what,
                                       reason(error), left_alone));
  };
  const std::string name = path_.filename().native();
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
  const descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return failed("폴더를 열 수 없어요", errno);

  std::string temp;
  descriptor file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    // A name left by a crashed process with a reused pid is simply skipped.
    temp = beside(name, ".", fmt::format(".{}-{}.tmp", ::getpid(), temp_counter++));
    file.reset(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file && errno != EEXIST) return failed("임시 파일을 만들 수 없어요", errno);
  }
  if (!file) return failed("임시 파일을 만들 수 없어요", EEXIST);

  // Each step runs only when the ones before it succeeded; the first failure names its step.
  std::string_view step;
  int error = 0;
  const auto run = [&](std::string_view name_of_step, auto&& action) {
    if (error) return;
    error = action();
    if (error) step = name_of_step;
  };
  run("쓰기", [&] { return write_all(file.get(), bytes); });
  run("디스크에 쓰기", [&] { return ::fsync(file.get()) == 0 ? 0 : errno; });
  run("닫기", [&] { return file.close(); });
  // The unusable file goes aside only once the new bytes are safe on disk, so a failure before
  // this point leaves it exactly where it was.
  bool moved = false;
  if (unusable_) {
    std::string moved_to;
    run("읽지 못한 파일을 .bad로 옮기기", [&] { return move_aside(dir.get(), name, moved_to); });
    moved = !error;
    if (moved) unusable_ = false;
    if (!moved_to.empty()) moved_to_ = folder / moved_to;
  }
  if (!error && before_swap_) before_swap_();
  run("바꿔 넣기", [&] {
    return ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0 ? 0 : errno;
  });
  if (error) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    last_error_ = error;
    return std::unexpected(fmt::format("{}: 저장하지 못했어요 ({}: {}). {}", path_.native(), step,
                                       reason(error), moved ? moved_away : left_alone));
  }
  last_error_ = 0;
  // The new file is in place and every reader sees it; only its survival of a power cut is
  // in doubt, which is worth a line in the log, not a failed save.
  if (::fsync(dir.get()) != 0)
    warning = fmt::format("{}: 저장했지만 폴더를 디스크에 확정하지 못했어요 ({})", path_.native(),
                          reason(errno));
  return {};
}

}  // namespace corvane
