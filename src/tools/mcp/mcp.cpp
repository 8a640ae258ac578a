#include "tools/mcp/mcp.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "tools/mcp/session.hpp"
#include "base/utf8.hpp"

namespace corvane {

namespace {

void write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the answer is lost; the loop goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Handles one complete line; false ends the loop (a line that is not UTF-8). An over-long line
// is answered all the same: its client would otherwise wait on that request forever.
bool serve_line(const line_splitter::line& line, const tool_caller& call_tool, std::string_view tool_list) {
  if (line.too_long) {
    write_stdout(mcp_overlong_answer(line.head) + "\n");
    return true;
  }
  if (!utf8::is_valid(line.text)) return false;
  if (auto answer = mcp_answer(line.text, call_tool, tool_list)) write_stdout(*answer + "\n");
  return true;
}

// The agent that started the server may die without closing our standard input (something it
// started still holds the pipe) or while a tool call blocks us: the server leaves with it. The
// parent's process, not the thread that forked us, is what is watched. While the server waits
// for a request the wait itself watches the parent; a thread watches only once a tool call has
// been forwarded, so a session that only lists the tools starts no thread (a third of its start).
class parent_watch {
 public:
  parent_watch() : parent_(getppid()) {
    if (parent_ <= 1) return;
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, parent_, 0));
    // Opened too late: the parent died and we were handed on.
    if (getppid() != parent_) _exit(0);
    if (pidfd_ < 0) start_thread();
  }

  // Waits until standard input can be read; leaves the process if the parent dies first.
  void wait_for_input() const {
    if (pidfd_ < 0) return;
    std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {pidfd_, POLLIN, 0}}};
    while (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }
    if (fds[1].revents != 0) _exit(0);
  }

  // From the first tool call on, the parent is watched while the call waits on the app.
  void during_calls() {
    if (!thread_started_ && pidfd_ >= 0) start_thread();
  }

 private:
  void start_thread() {
    thread_started_ = true;
    std::thread([parent = parent_, pidfd = pidfd_] {
      if (pidfd >= 0) {
        pollfd watch{pidfd, POLLIN, 0};
        while (poll(&watch, 1, -1) < 0 && errno == EINTR) {
        }
      } else {
        while (getppid() == parent) sleep(1);
      }
      _exit(0);
    }).detach();
  }

  pid_t parent_;
  int pidfd_ = -1;
  bool thread_started_ = false;
};

}  // namespace

int run_mcp_server(std::string_view pipe_name, std::string_view tool_list) {
  parent_watch parent;
  tool_pipe_client pipe{std::string(pipe_name)};
  tool_caller call_tool = [&pipe, &parent](const ToolCall& call) {
    parent.during_calls();
    return pipe.call(call);
  };
  line_splitter splitter(kMcpLineCap, kMcpOverlongHeadKept);
  std::array<char, 65536> buffer;
  for (;;) {
    while (auto line = splitter.next())
      if (!serve_line(*line, call_tool, tool_list)) return 0;
    parent.wait_for_input();
    ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  if (auto last = splitter.finish()) serve_line(*last, call_tool, tool_list);
  return 0;
}

}  // namespace corvane
