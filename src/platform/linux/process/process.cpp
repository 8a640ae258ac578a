#include "platform/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/errno_text.hpp"
#include "base/utf8.hpp"

extern char** environ;

namespace corvane::platform {

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

namespace {

bool mentions_utf8(std::string_view value) {
  const std::string lower = utf8::to_lower(value);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The environment with the character type switched to UTF-8 where it is not already, so
// programs print non-ASCII names and messages as UTF-8.
std::vector<std::string> with_utf8_locale(std::vector<std::string> env) {
  auto value = [&](std::string_view name) -> std::string_view {
    for (const auto& entry : env)
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
        return std::string_view(entry).substr(name.size() + 1);
    return {};
  };
  std::string_view lc_all = value("LC_ALL"), lc_ctype = value("LC_CTYPE"), lang = value("LANG");
  std::string_view effective = !lc_all.empty() ? lc_all : !lc_ctype.empty() ? lc_ctype : lang;
  if (mentions_utf8(effective)) return env;
  std::string replaced = !lc_all.empty() ? "LC_ALL=" : "LC_CTYPE=";
  std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(replaced); });
  env.push_back(replaced + "C.UTF-8");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

struct spawn_guard {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  spawn_guard() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~spawn_guard() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// The signals the app ignores or blocks (SIGPIPE above all), back to their defaults in a child.
sigset_t restored_signals() {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  return defaults;
}

// A group of its own, so that everything the child starts can be ended together, and a clean
// signal state.
void own_group(spawn_guard& g, const sigset_t& defaults) {
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setpgroup(&g.attr, 0);
  posix_spawnattr_setsigdefault(&g.attr, &defaults);
  posix_spawnattr_setsigmask(&g.attr, &empty);
  posix_spawnattr_setflags(&g.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void unique_fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

child_process::child_process(child_process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_code_(other.exit_code_),
      pidfd_(std::move(other.pidfd_)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      watch_(std::move(other.watch_)),
      watcher_pid_(std::exchange(other.watcher_pid_, -1)) {}

child_process& child_process::operator=(child_process&& other) noexcept {
  if (this != &other) {
    this->~child_process();
    new (this) child_process(std::move(other));
  }
  return *this;
}

child_process child_process::adopt(int pid) {
  child_process child;
  child.pid_ = pid;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    child.pidfd_.reset(pidfd);
  }
  return child;
}

child_process::~child_process() {
  if (pid_ > 0 && !exit_code_) {
    kill_group();
    wait();
  }
  let_watcher_go();
}

void child_process::let_watcher_go() {
  if (watch_) {
    // "done" before the pipe closes: a close alone is how the app's end reads.
    static constexpr char done[] = "done\n";
    [[maybe_unused]] auto n = ::write(watch_.get(), done, sizeof done - 1);
    watch_.reset();
  }
  if (watcher_pid_ > 0) {
    while (::waitpid(watcher_pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    watcher_pid_ = -1;
  }
}

std::optional<int> child_process::try_wait() {
  if (exit_code_ || pid_ <= 0) return exit_code_;
  int status = 0;
  pid_t r;
  do r = waitpid(pid_, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_) exit_code_ = decode_status(status);
  else if (r < 0) exit_code_ = -1;  // not ours any more (ECHILD): nothing left to wait for
  if (exit_code_) let_watcher_go();
  return exit_code_;
}

int child_process::wait() {
  if (exit_code_ || pid_ <= 0) return exit_code_.value_or(-1);
  int status = 0;
  pid_t r;
  do r = waitpid(pid_, &status, 0);
  while (r < 0 && errno == EINTR);
  exit_code_ = r == pid_ ? decode_status(status) : -1;
  let_watcher_go();
  return *exit_code_;
}

void child_process::kill_group() {
  // Only while the leader is unreaped is its number sure to still name our group.
  if (pid_ > 0 && !exit_code_) ::kill(-pid_, SIGKILL);
}

namespace {

// Every process descended from `root`, by the parent /proc gives each.
std::vector<pid_t> descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parent_of;  // (pid, ppid)
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
      int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      char buffer[512];
      ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
      ::close(fd);
      if (n <= 0) continue;
      buffer[n] = '\0';
      // The command name may hold spaces and parentheses: the fields resume after the last ")".
      char* close = std::strrchr(buffer, ')');
      if (!close || close[1] == '\0') continue;
      char state = 0;
      long ppid = 0;
      if (std::sscanf(close + 2, "%c %ld", &state, &ppid) != 2) continue;
      parent_of.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(ppid));
    }
    ::closedir(proc);
  }
  std::vector<pid_t> found{root};
  for (std::size_t i = 0; i < found.size(); ++i)
    for (auto [pid, ppid] : parent_of)
      if (ppid == found[i] && std::find(found.begin(), found.end(), pid) == found.end()) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

}  // namespace

void child_process::kill_tree() {
  if (pid_ <= 0 || exit_code_) return;
  // Stopped processes cannot fork; a few rounds catch what was started while we looked.
  std::vector<pid_t> tree;
  ::kill(-pid_, SIGSTOP);
  for (int round = 0; round < 4; ++round) {
    std::vector<pid_t> now = descendants(pid_);
    bool grown = false;
    for (pid_t pid : now)
      if (std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
        ::kill(pid, SIGSTOP);
        grown = true;
      }
    if (!grown) break;
  }
  ::kill(-pid_, SIGKILL);
  for (pid_t pid : tree) {
    ::kill(-pid, SIGKILL);  // when it leads a group of its own, that group goes with it
    ::kill(pid, SIGKILL);
  }
}

namespace {

// posix_spawn cannot ask for a parent-death signal, so these children are forked. Between fork
// and exec the child runs only async-signal-safe calls on what was prepared before the fork; a
// failure there reaches the parent as its errno through a close-on-exec pipe.
struct fork_plan {
  const SpawnOptions& options;
  int in = -1, out = -1, err = -1;  // the child's ends of the pipes, -1 for /dev/null
  char** argv;
  char** envp;
  const sigset_t* defaults;
};

[[noreturn]] void report_and_exit(int report) {
  int error = errno;
  [[maybe_unused]] auto n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void exec_forked(const fork_plan& plan, pid_t parent, int report) {
  auto fail = [report] { report_and_exit(report); };
  // Asked first, then checked: a parent that died before the request was made is seen here.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (::getppid() != parent) ::_exit(127);
  if (::setpgid(0, 0) != 0) fail();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(plan.defaults, sig) == 1) ::sigaction(sig, &dfl, nullptr);
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  const int ends[3] = {plan.in, plan.out, plan.err};
  for (int target = 0; target < 3; ++target) {
    int fd = ends[target];
    if (fd < 0) {
      fd = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
      if (fd < 0) fail();
    }
    if (fd == target) {
      if (::fcntl(fd, F_SETFD, 0) != 0) fail();  // keep it across exec
    } else if (::dup2(fd, target) < 0) {
      fail();
    }
  }
  if (plan.options.working_dir && ::chdir(plan.options.working_dir->c_str()) != 0) fail();
  ::execve(plan.argv[0], plan.argv, plan.envp);
  report_and_exit(report);
}

std::expected<pid_t, int> fork_child(const fork_plan& plan) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(error);
  }
  if (pid == 0) exec_forked(plan, parent, report[1]);
  ::close(report[1]);
  int error = 0;
  ssize_t n;
  do n = ::read(report[0], &error, sizeof error);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(error);
  }
  return pid;
}

// The parent-death signal ends only the child itself; what it started would run on, reparented,
// and finish its line. The watcher is not our kind of child: it must outlive the app, so it is
// spawned plainly, in a group of its own. It reads its pipe until the app writes "done" or the
// pipe closes without it, which only the app's end does, and then kills the child's group.
std::expected<std::pair<unique_fd, pid_t>, std::string> watch_group(pid_t group) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
  unique_fd read_end(p[0]), write_end(p[1]);
  spawn_guard g;
  posix_spawn_file_actions_adddup2(&g.actions, read_end.get(), 0);
  posix_spawn_file_actions_addopen(&g.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&g.actions, 2, "/dev/null", O_WRONLY, 0);
  const sigset_t defaults = restored_signals();
  own_group(g, defaults);
  std::vector<std::string> args = {"/bin/sh", "-c", "IFS= read -r word; [ \"$word\" = done ] || kill -9 -$1",
                                   "corvane-group-watch", std::to_string(group)};
  auto argv = pointers(args);
  char* no_env[] = {nullptr};
  pid_t pid = -1;
  if (int error = posix_spawn(&pid, argv[0], &g.actions, &g.attr, argv.data(), no_env); error != 0)
    return std::unexpected(errno_text(error));
  return std::make_pair(std::move(write_end), pid);
}

}  // namespace

std::expected<child_process, std::string> spawn(const SpawnOptions& options) {
  if (options.argv.empty()) return std::unexpected(errno_text(EINVAL));
  for (const auto& arg : options.argv)
    if (arg.find('\0') != std::string::npos) return std::unexpected(errno_text(EINVAL));

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto make_pipe = [](bool wanted, int (&p)[2]) { return !wanted || pipe2(p, O_CLOEXEC) == 0; };
  if (!make_pipe(options.pipe_stdin, in_pipe) || !make_pipe(options.pipe_stdout, out_pipe) ||
      !make_pipe(options.pipe_stderr, err_pipe)) {
    int error = errno;
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd >= 0) ::close(fd);
    return std::unexpected(errno_text(error));
  }
  unique_fd in_r(in_pipe[0]), in_w(in_pipe[1]), out_r(out_pipe[0]), out_w(out_pipe[1]), err_r(err_pipe[0]),
      err_w(err_pipe[1]);

  spawn_guard g;
  auto wire = [&](bool piped, int child_end, int target, int null_flags) {
    if (piped) posix_spawn_file_actions_adddup2(&g.actions, child_end, target);
    else posix_spawn_file_actions_addopen(&g.actions, target, "/dev/null", null_flags, 0);
  };
  wire(options.pipe_stdin, in_r.get(), 0, O_RDONLY);
  wire(options.pipe_stdout, out_w.get(), 1, O_WRONLY);
  wire(options.pipe_stderr, err_w.get(), 2, O_WRONLY);
  if (options.working_dir) posix_spawn_file_actions_addchdir_np(&g.actions, options.working_dir->c_str());

  // A group of its own, so a time-out can end everything the child started.
  const sigset_t defaults = restored_signals();
  own_group(g, defaults);

  std::vector<std::string> argv_strings = options.argv;
  auto argv = pointers(argv_strings);
  char** envp = environ;
  std::vector<std::string> env_strings;
  std::vector<char*> env_pointers;
  if (options.environment || options.utf8_locale) {
    env_strings = options.environment ? *options.environment : current_environment();
    if (options.utf8_locale) env_strings = with_utf8_locale(std::move(env_strings));
    env_pointers = pointers(env_strings);
    envp = env_pointers.data();
  }

  pid_t pid = -1;
  if (options.end_with_parent || options.group_ends_with_app) {
    fork_plan plan{options, options.pipe_stdin ? in_r.get() : -1, options.pipe_stdout ? out_w.get() : -1,
                   options.pipe_stderr ? err_w.get() : -1, argv.data(), envp, &defaults};
    auto forked = fork_child(plan);
    if (!forked) return std::unexpected(errno_text(forked.error()));
    pid = *forked;
  } else if (int error = posix_spawn(&pid, argv[0], &g.actions, &g.attr, argv.data(), envp); error != 0) {
    return std::unexpected(errno_text(error));
  }

  child_process child = child_process::adopt(pid);
  child.in_ = std::move(in_w);
  child.out_ = std::move(out_r);
  child.err_ = std::move(err_r);
  if (options.group_ends_with_app) {
    auto watcher = watch_group(pid);
    if (!watcher) return std::unexpected(watcher.error());  // the child's group is killed with it
    child.watch_ = std::move(watcher->first);
    child.watcher_pid_ = watcher->second;
  }
  return child;
}

std::expected<CapturedRun, std::string> run_captured(SpawnOptions options, const CaptureLimits& limits) {
  using clock = std::chrono::steady_clock;
  options.pipe_stdin = false;
  options.pipe_stdout = true;
  options.pipe_stderr = true;
  auto child = spawn(options);
  if (!child) return std::unexpected(child.error());

  struct stream {
    unique_fd* fd;
    std::string* kept;
    std::size_t cap;
  };
  CapturedRun run;
  stream streams[2] = {{&child->stdout_pipe(), &run.out, limits.stdout_cap},
                       {&child->stderr_pipe(), &run.err, limits.stderr_cap}};
  for (auto& s : streams) fcntl(s.fd->get(), F_SETFL, O_NONBLOCK);

  const auto deadline = clock::now() + limits.time_limit;
  std::optional<clock::time_point> stop_reading;  // set once the child has ended
  bool timed_out = false;
  char buffer[65536];

  for (;;) {
    bool pipes_open = std::ranges::any_of(streams, [](const stream& s) { return bool(*s.fd); });
    if (stop_reading && (!pipes_open || clock::now() >= *stop_reading)) break;

    pollfd fds[3];
    nfds_t count = 0;
    for (auto& s : streams)
      if (*s.fd) fds[count++] = {s.fd->get(), POLLIN, 0};
    bool watch_exit = !stop_reading && child->exit_fd() >= 0;
    if (watch_exit) fds[count++] = {child->exit_fd(), POLLIN, 0};

    auto until = stop_reading ? *stop_reading : deadline;
    auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    wait_ms = std::max<long long>(0, wait_ms);
    // Without a pidfd the child's end is only noticed by asking now and then.
    if (!stop_reading && child->exit_fd() < 0) wait_ms = std::min<long long>(wait_ms, 50);
    // An interrupted wait simply goes round again: the wait is worked out from the deadline
    // each time, so signals neither stretch nor restart the time limit. Any other failure
    // leaves no way to watch the child, which must then not outlive the call.
    if (::poll(fds, count, static_cast<int>(std::min<long long>(wait_ms, 1000))) < 0 && errno != EINTR) {
      int error = errno;
      child->kill_group();
      child->wait();
      return std::unexpected(errno_text(error));
    }

    for (auto& s : streams) {
      if (!*s.fd) continue;
      for (;;) {
        ssize_t n = ::read(s.fd->get(), buffer, sizeof buffer);
        if (n > 0) {
          std::size_t room = s.cap - std::min(s.cap, s.kept->size());
          s.kept->append(buffer, std::min(room, static_cast<std::size_t>(n)));
          continue;  // bytes beyond the cap are read and dropped, so the child never stalls
        }
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        s.fd->reset();  // end of stream or a read error
        break;
      }
    }

    if (!stop_reading) {
      if (child->try_wait()) {
        stop_reading = clock::now() + limits.linger_after_exit;
      } else if (clock::now() >= deadline) {
        timed_out = true;
        child->kill_group();
        child->wait();
        stop_reading = clock::now() + limits.linger_after_exit;
      }
    }
  }
  if (!timed_out) run.exit_code = child->wait();
  return run;
}

std::optional<std::string> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // Relative entries would look in whatever the working folder is.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = std::string(folder) + "/" + std::string(name);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace corvane::platform
