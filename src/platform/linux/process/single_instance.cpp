#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "base/json_nesting.hpp"
#include "base/log.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t max_message = 64 * 1024;

std::string sys_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

struct fd_guard {
  int fd = -1;
  explicit fd_guard(int f = -1) : fd(f) {}
  fd_guard(const fd_guard&) = delete;
  fd_guard& operator=(const fd_guard&) = delete;
  ~fd_guard() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

bool private_dir(const fs::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

std::expected<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(addr.sun_path)) return std::unexpected("socket path too long: " + path.native());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// One line, capped; nothing when the peer stops early or sends too much.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char buf[4096];
  while (line.size() <= max_message) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buf, static_cast<size_t>(n));
    if (auto nl = line.find('\n'); nl != std::string::npos) return line.substr(0, nl);
  }
  return std::nullopt;
}

// Hand-overs that come while the instance is still starting, before it listens for them; a
// second launch that keeps arriving past this is not waited for.
constexpr std::size_t max_waiting = 16;

// Answers from the moment the socket is bound: a second launch while the first one is still
// starting (the display, the web engine, on a busy machine many seconds) is answered at once and
// its hand-over kept until the instance listens, rather than left to time out as unanswered.
class unix_instance_lock final : public instance_lock {
 public:
  unix_instance_lock(int lock_fd, int listen_fd, fs::path socket_path)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), wake_fd_(::eventfd(0, EFD_CLOEXEC)),
        socket_path_(std::move(socket_path)), listener_([this] { serve(); }) {}

  ~unix_instance_lock() override {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_.fd, &one, sizeof one);
    listener_.join();
    ::unlink(socket_path_.c_str());
  }

  void listen(std::function<void(handover)> on_handover) override {
    std::lock_guard hold(deliver_);
    on_handover_ = std::move(on_handover);
    for (auto& got : waiting_) on_handover_(std::move(got));
    waiting_.clear();
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_.fd, POLLIN, 0}, {wake_fd_.fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      fd_guard peer(::accept4(listen_fd_.fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (peer.fd < 0) continue;
      if (!peer_is_us(peer.fd)) {
        log_fixed("다른 사용자의 연결을 거절했어요");
        continue;
      }
      set_timeouts(peer.fd, 2);
      auto line = read_line(peer.fd);
      if (!line) continue;
      // Taken before it is answered: the launch that hears "ok" has been handed over.
      {
        std::lock_guard hold(deliver_);
        if (on_handover_)
          on_handover_(read_handover_line(*line));
        else if (waiting_.size() < max_waiting)
          waiting_.push_back(read_handover_line(*line));
      }
      write_all(peer.fd, "ok\n");
    }
  }

  fd_guard lock_fd_, listen_fd_, wake_fd_;
  fs::path socket_path_;
  std::mutex deliver_;
  std::function<void(handover)> on_handover_;
  std::vector<handover> waiting_;
  std::thread listener_;
};

constexpr std::string_view no_listener = "no instance listens";

// `wait`: how long a socket that does not answer yet is tried again.
std::expected<void, std::string> hand_over(const fs::path& socket_path, const handover& mine,
                                           std::chrono::seconds wait = std::chrono::seconds(5)) {
  auto addr = socket_address(socket_path);
  if (!addr) return std::unexpected(addr.error());
  // The running instance takes the lock before it binds; give it a moment to start listening.
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    fd_guard fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0) return std::unexpected(sys_error("socket"));
    if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) == 0) {
      if (!peer_is_us(fd.fd)) return std::unexpected(std::string("the socket belongs to another user"));
      set_timeouts(fd.fd, 5);
      if (!write_all(fd.fd, handover_line(mine)))
        return std::unexpected(sys_error("send"));
      if (read_line(fd.fd) != "ok") return std::unexpected(std::string("the running instance did not answer"));
      return {};
    }
    if (wait.count() == 0 && (errno == ECONNREFUSED || errno == ENOENT)) return std::unexpected(std::string(no_listener));
    if (std::chrono::steady_clock::now() > deadline)
      return std::unexpected(sys_error("the running instance does not answer (connect)"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

handover this_launch(std::vector<std::string> args) {
  handover mine;
  mine.args = std::move(args);
  std::error_code ec;
  if (auto cwd = fs::current_path(ec); !ec) mine.cwd = cwd.string();
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) mine.activation_token = token;
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) mine.startup_id = id;
  return mine;
}

std::string handover_line(const handover& mine) {
  nlohmann::json msg = {{"args", mine.args}, {"cwd", mine.cwd}};
  if (!mine.activation_token.empty()) msg["activation_token"] = mine.activation_token;
  if (!mine.startup_id.empty()) msg["startup_id"] = mine.startup_id;
  return msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

handover read_handover_line(std::string_view line) {
  handover got;
  // 64 KiB of brackets would nest deep enough to exhaust the stack in the JSON library.
  if (!json_nesting_within(line)) return got;
  auto msg = nlohmann::json::parse(line, nullptr, false);
  if (!msg.is_object()) return got;
  if (auto args = msg.find("args"); args != msg.end() && args->is_array())
    for (const auto& a : *args)
      if (a.is_string()) got.args.push_back(a.get<std::string>());
  const auto text = [&msg](const char* name, std::string& into) {
    if (auto it = msg.find(name); it != msg.end() && it->is_string()) into = it->get<std::string>();
  };
  text("cwd", got.cwd);
  text("activation_token", got.activation_token);
  text("startup_id", got.startup_id);
  return got;
}

std::expected<fs::path, std::string> private_runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && fs::path(xdg).is_absolute() && private_dir(xdg))
    return fs::path(xdg);
  // No usable runtime folder: a folder of our own under /tmp. Someone else may have made it
  // first, so its owner and mode are checked, never trusted.
  fs::path dir = fs::path("/tmp") / ("corvane-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(sys_error("mkdir " + dir.native()));
  if (!private_dir(dir)) return std::unexpected(dir.native() + " is not a private folder of this user");
  return dir;
}

instance_claim::instance_claim(int lock_fd, int listen_fd, fs::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

instance_claim::instance_claim(instance_claim&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)), listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_path_(std::move(other.socket_path_)) {}

instance_claim::~instance_claim() {
  // Unlinked while the lock is still held, so it never removes the socket of a later instance.
  if (listen_fd_ >= 0) {
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::expected<std::variant<instance_claim, handed_over>, std::string> claim_instance(std::string_view id,
                                                                                    const handover& mine) {
  auto dir = private_runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  fs::path lock_path = *dir / (std::string(id) + ".lock");
  fs::path socket_path = *dir / (std::string(id) + ".sock");
  fd_guard lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.fd < 0) return std::unexpected(sys_error("open " + lock_path.native()));
  if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(sys_error("flock"));
    if (auto sent = hand_over(socket_path, mine); !sent) return std::unexpected(sent.error());
    return handed_over{};
  }
  // We hold the lock, so a socket file left here belongs to a process that is gone.
  ::unlink(socket_path.c_str());
  auto addr = socket_address(socket_path);
  if (!addr) return std::unexpected(addr.error());
  fd_guard listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.fd < 0) return std::unexpected(sys_error("socket"));
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0)
    return std::unexpected(sys_error("bind " + socket_path.native()));
  // Launches that come before the app answers wait here, connected, rather than being refused.
  if (::listen(listener.fd, 64) != 0) {
    ::unlink(socket_path.c_str());
    return std::unexpected(sys_error("listen"));
  }
  const int lock_fd = lock.release();
  return instance_claim(lock_fd, listener.release(), socket_path);
}

std::expected<bool, std::string> hand_over_if_running(std::string_view id, const handover& mine) {
  auto dir = private_runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  // Only a connection tells: the lock, even looked at, could make an instance starting this
  // moment take this process for the running one. A running instance listens from its claim on,
  // so a socket that refuses is one left by a process that is gone.
  auto sent = hand_over(*dir / (std::string(id) + ".sock"), mine, std::chrono::seconds(0));
  if (!sent && sent.error() == no_listener) return false;
  if (!sent) return std::unexpected(sent.error());
  return true;
}

std::unique_ptr<instance_lock> hold_instance(instance_claim claim) {
  auto lock = std::make_unique<unix_instance_lock>(claim.lock_fd(), claim.listen_fd(), claim.socket_path());
  claim.release();
  return lock;
}

std::expected<std::variant<std::unique_ptr<instance_lock>, handed_over>, std::string> claim_single_instance(
    std::string_view id, const handover& mine) {
  auto claimed = claim_instance(id, mine);
  if (!claimed) return std::unexpected(claimed.error());
  if (std::holds_alternative<handed_over>(*claimed)) return handed_over{};
  return hold_instance(std::move(std::get<instance_claim>(*claimed)));
}

}  // namespace corvane::platform
