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
bool serve_line(const line_splitter::line& line, const tool_caller& call_tool) {
  if (line.too_long) {
    write_stdout(mcp_overlong_answer(line.head) + "\n");
    return true;
  }
  if (!utf8::is_valid(line.text)) return false;
  if (auto answer = mcp_answer(line.text, call_tool)) write_stdout(*answer + "\n");
  return true;
}

// The agent that started the server may die without closing our standard input (something it
// started still holds the pipe) or while a tool call blocks us: the server leaves with it. The
// parent's process, not the thread that forked us, is what is watched.
void leave_with_parent() {
  const pid_t parent = getppid();
  if (parent <= 1) return;
  std::thread([parent] {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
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

}  // namespace

int run_mcp_server(std::string_view pipe_name) {
  leave_with_parent();
  tool_pipe_client pipe{std::string(pipe_name)};
  tool_caller call_tool = [&pipe](const ToolCall& call) { return pipe.call(call); };
  line_splitter splitter(kMcpLineCap, kMcpOverlongHeadKept);
  std::array<char, 65536> buffer;
  for (;;) {
    while (auto line = splitter.next())
      if (!serve_line(*line, call_tool)) return 0;
    ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  if (auto last = splitter.finish()) serve_line(*last, call_tool);
  return 0;
}

}  // namespace corvane
