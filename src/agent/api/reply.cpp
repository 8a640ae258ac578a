#include "agent/api/reply.hpp"

#include <fmt/format.h>

#include "base/lang.hpp"

namespace corvane::api {

using nlohmann::json;

TokenCounts& TokenCounts::operator+=(const TokenCounts& other) {
  input += other.input;
  output += other.output;
  cache_read += other.cache_read;
  cache_creation += other.cache_creation;
  return *this;
}

std::string debug_form(const ApiError& error) {
  static constexpr const char* names[] = {"Offline", "BadKey", "Limit", "Other", "Cancelled"};
  const char* name = names[static_cast<int>(error.kind)];
  if (error.kind == ApiError::Kind::BadKey || error.kind == ApiError::Kind::Cancelled) return name;
  return fmt::format("{}({})", name, json(error.text).dump(-1, ' ', false, json::error_handler_t::replace));
}

void reply_reader::feed(std::string_view bytes) {
  sse_.feed(bytes);
  std::string_view data;
  while (sse_.next(data)) apply_data(data);
}

void reply_reader::apply_data(std::string_view data) { apply(events_.read(data)); }

void reply_reader::apply(const event_fields& event) {
  if (!event.type) return;
  const std::string& type = *event.type;
  if (type == "content_block_delta") {
    if (reply_.blocks.empty() || !event.delta_type) return;
    ResponseBlock& block = reply_.blocks.back();
    if (block.kind == ResponseBlock::Kind::Text && *event.delta_type == "text_delta") {
      std::string_view text = event.delta_text ? std::string_view(*event.delta_text) : std::string_view();
      block.text.append(text);
      if (on_text_) on_text_(text);
    } else if (block.kind == ResponseBlock::Kind::ToolUse && *event.delta_type == "input_json_delta") {
      if (event.delta_partial_json) block.input_json.append(*event.delta_partial_json);
    }
  } else if (type == "content_block_start") {
    ResponseBlock block;
    if (event.block_type == "tool_use") {
      block.kind = ResponseBlock::Kind::ToolUse;
      block.id = event.block_id.value_or("");
      block.name = event.block_name.value_or("");
    }
    reply_.blocks.push_back(std::move(block));
  } else if (type == "message_start") {
    TokenCounts& counts = reply_.counts;
    counts.input += event.start_input.value_or(0);
    counts.cache_read += event.start_cache_read.value_or(0);
    counts.cache_creation += event.start_cache_creation.value_or(0);
    counts.output += event.start_output.value_or(0);
  } else if (type == "message_delta") {
    if (event.delta_stop_reason) reply_.stop_reason = *event.delta_stop_reason;
    if (event.output_tokens) reply_.counts.output = *event.output_tokens;  // a running total
  } else if (type == "error") {
    error_ = event.error_message.value_or(std::string(ko_en("알 수 없는 오류", "Unknown error")));
  }
}

std::expected<ApiResponse, ApiError> reply_reader::finish() {
  if (sse_.overflowed())
    return std::unexpected(ApiError{ApiError::Kind::Other, std::string(ko_en("답이 너무 길게 와서 읽지 않았어요.",
                                                                              "The reply was too long to read."))});
  if (error_) {
    // The vendor's busy signal; the test is case-sensitive, as the word comes in lower case.
    if (error_->find("overloaded") != std::string::npos)
      return std::unexpected(ApiError{ApiError::Kind::Other, "지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요."});
    return std::unexpected(ApiError{ApiError::Kind::Other, *error_});
  }
  return std::move(reply_);
}

std::optional<ToolCall> tool_call_from_block(const ResponseBlock& block) {
  if (block.kind != ResponseBlock::Kind::ToolUse) return std::nullopt;
  json input = block.input_json.empty() ? json::object() : json::parse(block.input_json, nullptr, false);
  if (!input.is_object()) input = json::object();  // also what did not parse
  return ToolCall{block.id, block.name, std::move(input)};
}

std::vector<ToolCall> collect_tool_calls(const std::vector<ResponseBlock>& blocks) {
  std::vector<ToolCall> calls;
  for (const auto& block : blocks)
    if (auto call = tool_call_from_block(block)) calls.push_back(std::move(*call));
  return calls;
}

}  // namespace corvane::api
