#pragma once
// One streamed reply of the messages API read into its blocks and token counts, and how an
// exchange can fail.
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/api/event.hpp"
#include "agent/api/sse.hpp"
#include "tools/contract/tool_call.hpp"

namespace corvane::api {

struct TokenCounts {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_creation = 0;
  TokenCounts& operator+=(const TokenCounts& other);
  bool operator==(const TokenCounts&) const = default;
};

struct ResponseBlock {
  enum class Kind { Text, ToolUse };
  Kind kind = Kind::Text;
  std::string text;        // Text: the streamed pieces
  std::string id, name;    // ToolUse
  std::string input_json;  // ToolUse: the streamed pieces of its input
  bool operator==(const ResponseBlock&) const = default;
};

struct ApiResponse {
  std::vector<ResponseBlock> blocks;
  std::optional<std::string> stop_reason;
  TokenCounts counts;
};

// Why an exchange failed. Cancelled is ours: the conversation was reset or the app is ending.
// Cut: the answer began but broke off before its end (the body ended early, or the connection
// dropped while it streamed); `counts` holds what it reported so far, which is still charged.
// `text` is what the user may read; `detail` (the server's own body, an error's type) is for
// the log only.
struct ApiError {
  enum class Kind { Offline, BadKey, Limit, Other, Cancelled, Cut };
  Kind kind = Kind::Other;
  std::string text;
  std::string detail;
  TokenCounts counts;
  bool operator==(const ApiError&) const = default;
};
// `Offline("…")`, `BadKey`: the form log lines show, with the detail after it.
std::string debug_form(const ApiError& error);

// The user's text for a reply that was no answer: the busy signal (HTTP 529, an error of type
// overloaded_error or a message naming it, in any case) and rate limits get the friendly
// texts; any other failure names its status and the server's message, never its raw body.
ApiError error_from_status(long status, std::string_view body);
ApiError error_from_stream(std::optional<std::string> type, std::optional<std::string> message);

// Reads a reply as its body arrives. Text pieces go to `on_text` as they come (an empty piece
// too); everything else is kept for finish(). Pure: no I/O, no clock.
class reply_reader {
 public:
  using text_fn = std::function<void(std::string_view)>;
  explicit reply_reader(text_fn on_text = {}) : on_text_(std::move(on_text)) {}

  void feed(std::string_view bytes);
  // One event's JSON text; text that is not JSON is ignored.
  void apply_data(std::string_view data);
  void apply(const event_fields& event);

  // The end of the body: the reply; the stream's error; Cut when the reply never reached its
  // message_stop. `broke` is the transport's text when the body broke off.
  std::expected<ApiResponse, ApiError> finish(std::optional<std::string> broke = std::nullopt);
  // An event grew past the limit: the transfer should stop, finish() says why.
  bool overflowed() const { return sse_.overflowed(); }
  // The reply's message_start came: a break from now on cuts an answer rather than failing to
  // reach the server.
  bool started() const { return started_; }
  // The tokens the reply reported so far: what it costs even when it never ends.
  const TokenCounts& counts() const { return reply_.counts; }

 private:
  text_fn on_text_;
  sse_reader sse_;
  event_reader events_;
  ApiResponse reply_;
  std::optional<std::string> error_, error_type_;
  bool started_ = false;
  bool stopped_ = false;  // message_stop came
};

// The calls of the reply's ToolUse blocks, in block order.
std::vector<ToolCall> collect_tool_calls(const std::vector<ResponseBlock>& blocks);
// A ToolUse block's call: empty input is {}, input that is not JSON an empty object too.
std::optional<ToolCall> tool_call_from_block(const ResponseBlock& block);

}  // namespace corvane::api
