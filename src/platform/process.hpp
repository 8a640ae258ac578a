#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// Child processes: started with posix_spawn (or, for those that must end with the app, a fork
// that asks for the parent-death signal first) in a process group of their own, every pipe
// close-on-exec on our side, SIGPIPE back to its default in the child (the app ignores it).

// An owned file descriptor, closed on destruction.
class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept;
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  ~unique_fd() { reset(); }
  int get() const { return fd_; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
  void reset(int fd = -1);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path; no PATH search
  std::optional<std::string> working_dir;  // none: the app's own
  // "NAME=value" entries; none: the app's own environment.
  std::optional<std::vector<std::string>> environment;
  bool utf8_locale = false;  // make the child's character type UTF-8 when it is not already
  bool pipe_stdin = false;   // false: /dev/null
  bool pipe_stdout = true;   // false: /dev/null
  bool pipe_stderr = true;   // false: /dev/null
  // The kernel kills the child (SIGKILL) when the thread that started it ends, the whole app
  // dying included, so an agent never runs on for a user who has quit. Start such children only
  // from threads that live as long as they should (the runtime's).
  bool end_with_parent = false;
  // The child's whole process group ends with the app while the child runs: the child is
  // started as with end_with_parent, and a small watcher (/bin/sh, in a group of its own) holds
  // a pipe from the app and kills the group when the app's end closes it, so nothing the child
  // started runs on either. Once the child has been reaped the watcher is let go.
  bool group_ends_with_app = false;
};

// A started child. Destroying one that has not been reaped kills its whole process group and
// reaps it, so no child is ever left behind as a zombie. Not thread-safe; move it between threads.
class child_process {
 public:
  child_process() = default;
  child_process(child_process&&) noexcept;
  child_process& operator=(child_process&&) noexcept;
  ~child_process();

  // A child another library started and left to us unreaped (GIO's launch with
  // G_SPAWN_DO_NOT_REAP_CHILD), in a process group of its own as spawn makes one: ours to watch
  // and reap from now on.
  static child_process adopt(int pid);

  int pid() const { return pid_; }
  unique_fd& stdin_pipe() { return in_; }
  unique_fd& stdout_pipe() { return out_; }
  unique_fd& stderr_pipe() { return err_; }
  // Readable (for poll) when the child has exited; -1 when the kernel has no pidfd.
  int exit_fd() const { return pidfd_.get(); }

  // Non-blocking: the exit code once the child has ended (a signal-ended child reads as
  // 128 + signal, as shells report it), none while it runs. Reaps it.
  std::optional<int> try_wait();
  // Blocks until the child has ended; reaps it.
  int wait();
  // SIGKILL to the child's whole process group (its own children too); errors ignored.
  void kill_group();
  // Ends the child's whole tree: its process group and every process descended from it, those
  // that moved to a group or session of their own included (found by parent in /proc while the
  // child still runs). The tree is stopped first so that nothing in it can start more.
  void kill_tree();

 private:
  friend std::expected<child_process, std::string> spawn(const SpawnOptions&);
  // Tells the group's watcher that the child ended here, and reaps it.
  void let_watcher_go();
  int pid_ = -1;
  std::optional<int> exit_code_;
  unique_fd pidfd_, in_, out_, err_;
  unique_fd watch_;      // the app's end of the group watcher's pipe
  int watcher_pid_ = -1;
};

// The app's own environment as "NAME=value" entries, to start a child with one more.
std::vector<std::string> current_environment();

// Starts the program. The error is the system's text (strerror).
std::expected<child_process, std::string> spawn(const SpawnOptions& options);

struct CaptureLimits {
  std::size_t stdout_cap = 0;  // bytes kept from standard output; the rest is read and dropped
  std::size_t stderr_cap = 0;  // bytes kept from standard error
  std::chrono::milliseconds time_limit{30'000};
  // How long to keep reading after the child ended while something it started still holds the
  // pipes open; the call then returns without waiting for that process.
  std::chrono::milliseconds linger_after_exit{300};
};

struct CapturedRun {
  std::string out;  // at most stdout_cap bytes
  std::string err;  // at most stderr_cap bytes
  std::optional<int> exit_code;  // none: killed on the time limit
};

// Runs the program to its end with standard input from /dev/null, reading both streams at once
// so neither can stall the child. On the time limit the process group is killed. Blocking; the
// child is always reaped before it returns. The error is the system's text for a failed spawn,
// or for a wait on the child's pipes that failed (the process group is then killed first).
std::expected<CapturedRun, std::string> run_captured(SpawnOptions options, const CaptureLimits& limits);

// The program's path in a folder of PATH (absolute folders only), as a shell would find it.
std::optional<std::string> find_on_path(std::string_view name);

}  // namespace corvane::platform
