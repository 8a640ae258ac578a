#include "tools/mcp/mcp.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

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

}  // namespace

int run_mcp_server(std::string_view pipe_name) {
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
