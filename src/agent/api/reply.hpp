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
struct ApiError {
  enum class Kind { Offline, BadKey, Limit, Other, Cancelled };
  Kind kind = Kind::Other;
  std::string text;
  bool operator==(const ApiError&) const = default;
};
// `Offline("…")`, `BadKey`: the form log lines show.
std::string debug_form(const ApiError& error);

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

  // The end of the body: the reply, or Other with the stream's error message.
  std::expected<ApiResponse, ApiError> finish();

 private:
  text_fn on_text_;
  sse_reader sse_;
  event_reader events_;
  ApiResponse reply_;
  std::optional<std::string> error_;
};

// The calls of the reply's ToolUse blocks, in block order.
std::vector<ToolCall> collect_tool_calls(const std::vector<ResponseBlock>& blocks);
// A ToolUse block's call: empty input is {}, input that is not JSON an empty object too.
std::optional<ToolCall> tool_call_from_block(const ResponseBlock& block);

}  // namespace corvane::api
