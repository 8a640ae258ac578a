#pragma once
// The tool server's two halves, apart from its standard streams so tests can drive them:
// the JSON-RPC session and the blocking client of the tool pipe.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tools/contract/tool_call.hpp"
#include "tools/pipe/wire.hpp"

namespace corvane {

inline constexpr std::string_view kMcpProtocolVersion = "2025-06-18";

// One connection to the app's tool pipe, made at the first call and kept; dropped after a
// failed read or write and made again at the next call. Every failure is an outcome.
class tool_pipe_client {
 public:
  // dir_override: tests point the client at their own folder; empty = the user's pipe folder.
  explicit tool_pipe_client(std::string pipe_name, std::string dir_override = {});
  ~tool_pipe_client();
  tool_pipe_client(const tool_pipe_client&) = delete;
  tool_pipe_client& operator=(const tool_pipe_client&) = delete;

  ToolOutcome call(const ToolCall& call);

 private:
  bool connect();
  void drop();
  std::optional<line_splitter::line> read_line();

  std::string pipe_name_;
  std::string dir_override_;
  int fd_ = -1;
  line_splitter reader_{kPipeReplyCap};
};

// MCP content blocks for an outcome: images stay images, everything else becomes text.
nlohmann::json to_mcp_result(const ToolOutcome& outcome);

// The MCP tools/list result as JSON text: the catalogue with inputSchema in place of
// input_schema.
std::string mcp_tool_list();

using tool_caller = std::function<ToolOutcome(const ToolCall&)>;

// A tools/call from an agent carries what a model wrote; a line longer than this is not one.
inline constexpr std::size_t kMcpLineCap = 16u << 20;
// How much of an over-long line is kept to find its id: the members a client writes first.
inline constexpr std::size_t kMcpOverlongHeadKept = 4096;

// The answer to a line past kMcpLineCap, from its first bytes: an Invalid Request error (the
// line was never read, so calling it a parse error would claim something unknown) with the
// line's top-level id when those bytes show it whole, else a null id.
std::string mcp_overlong_answer(std::string_view head);

// Answers one line of JSON-RPC: the compact answer (without "\n"), or nothing for a blank,
// unparsable, non-object or id-less line. A line nested past kJsonNestingLimit is not parsed and
// is answered as an Invalid Request, like an over-long one. tool_list, when given, is what
// mcp_tool_list() gives, written when the program was built.
std::optional<std::string> mcp_answer(std::string_view line, const tool_caller& call_tool,
                                      std::string_view tool_list = {});

}  // namespace corvane
