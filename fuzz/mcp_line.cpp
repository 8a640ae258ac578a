// The tool server's input: JSON-RPC lines from the agent, framed as the server frames them, each
// answered (or not) with one line that is itself JSON-RPC; over-long lines answered from their
// first bytes.
#include <nlohmann/json.hpp>
#include <utility>

#include "support.hpp"
#include "tools/mcp/session.hpp"
#include "tools/pipe/wire.hpp"

using namespace corvane;
using fuzz::require;
using nlohmann::json;

namespace {

// The app's side of a call: echoes the call back, so the content the session forwards depends on
// what the agent wrote. Its shape follows the input's first byte of the call's name.
ToolOutcome echo_tool(const ToolCall& call) {
  if (!call.name.empty() && call.name[0] == 'i') {
    json source = {{"data", call.input.is_object() && call.input.contains("d") ? call.input["d"] : json("AAAA")},
                   {"media_type", "image/png"},
                   {"type", "base64"}};
    return {true, json::array({{{"source", std::move(source)}, {"type", "image"}}})};
  }
  if (!call.name.empty() && call.name[0] == 'r') return {false, call.input};  // a reply of any shape
  return text_outcome(true, dump_json(call.input));
}

void check_answer(const std::optional<std::string>& answer) {
  if (!answer) return;
  require(answer->find('\n') == std::string::npos, "an answer is one line");
  const json reply = json::parse(*answer, nullptr, false);
  require(reply.is_object(), "an answer is a JSON object");
  require(reply.value("jsonrpc", "") == "2.0", "an answer says jsonrpc 2.0");
  require(reply.contains("result") != reply.contains("error"), "an answer has a result or an error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  // The server's framing, with a cap small enough to reach the over-long path.
  constexpr std::size_t cap = 512;
  line_splitter lines(cap, 64);
  lines.feed(bytes);
  auto handle = [&](const line_splitter::line& line) {
    if (line.too_long) {
      check_answer(mcp_overlong_answer(line.head));
      return;
    }
    // The tool list is the same for every request and costs a few hundred milliseconds under
    // the sanitizers: listed once per process, so inputs of many lines stay within the time limit.
    static bool listed = false;
    if (line.text.find("tools/list") != std::string::npos && std::exchange(listed, true)) return;
    check_answer(mcp_answer(line.text, echo_tool));
  };
  while (auto line = lines.next()) handle(*line);
  if (auto last = lines.finish()) handle(*last);
  // The head of a line cut anywhere.
  check_answer(mcp_overlong_answer(bytes.substr(0, std::min<std::size_t>(bytes.size(), kMcpOverlongHeadKept))));
  return 0;
}
