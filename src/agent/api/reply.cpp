#include "agent/api/reply.hpp"

#include <fmt/format.h>

#include "base/lang.hpp"
#include "base/utf8.hpp"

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
  static constexpr const char* names[] = {"Offline", "BadKey", "Limit", "Other", "Cancelled", "Cut"};
  const char* name = names[static_cast<int>(error.kind)];
  auto quoted = [](const std::string& text) { return json(text).dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string out = error.kind == ApiError::Kind::BadKey || error.kind == ApiError::Kind::Cancelled
                        ? std::string(name)
                        : fmt::format("{}({})", name, quoted(error.text));
  if (!error.detail.empty()) out += " " + quoted(error.detail);
  return out;
}

namespace {

std::string busy_text() {
  return std::string(ko_en("지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요.", "Claude is busy right now. Try again in a bit."));
}

std::string limit_text() {
  return std::string(ko_en("요청 한도에 걸렸어요. 잠시 뒤 다시 물어봐 주세요.", "Hit the request limit. Try again in a bit."));
}

bool mentions(std::optional<std::string> text, std::string_view word) {
  return text && utf8::to_lower(*text).find(word) != std::string::npos;
}

}  // namespace

ApiError error_from_status(long status, std::string_view body) {
  std::optional<std::string> type, message;
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
    const json& error = parsed["error"];
    if (auto t = error.find("type"); t != error.end() && t->is_string()) type = t->get<std::string>();
    if (auto m = error.find("message"); m != error.end() && m->is_string()) message = m->get<std::string>();
  }
  // The body goes to the log only, and only its head: an error body is a short JSON object.
  ApiError out{ApiError::Kind::Other, {}, std::string(utf8::prefix_chars(utf8::lossy(body), 2000)), {}};
  if (status == 429 || type == "rate_limit_error") {
    out.kind = ApiError::Kind::Limit;
    out.text = limit_text();
  } else if (status == 529 || mentions(type, "overloaded") || mentions(message, "overloaded")) {
    out.text = busy_text();
  } else if (message && !message->empty()) {
    out.text = fmt::format(fmt::runtime(ko_en("Claude API가 요청을 받지 않았어요 (HTTP {}): {}",
                                              "The Claude API refused the request (HTTP {}): {}")),
                           status, utf8::prefix_chars(utf8::lossy(*message), 300));
  } else {
    out.text = fmt::format(fmt::runtime(ko_en("Claude API가 오류로 답했어요 (HTTP {}). 잠시 뒤 다시 물어봐 주세요.",
                                              "The Claude API answered with an error (HTTP {}). Try again in a bit.")),
                           status);
  }
  return out;
}

ApiError error_from_stream(std::optional<std::string> type, std::optional<std::string> message) {
  ApiError out{ApiError::Kind::Other, {}, type.value_or(""), {}};
  if (type == "rate_limit_error") {
    out.kind = ApiError::Kind::Limit;
    out.text = limit_text();
  } else if (mentions(type, "overloaded") || mentions(message, "overloaded")) {
    out.text = busy_text();
  } else {
    out.text = message.value_or(std::string(ko_en("알 수 없는 오류", "Unknown error")));
  }
  return out;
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
    started_ = true;
    TokenCounts& counts = reply_.counts;
    counts.input += event.start_input.value_or(0);
    counts.cache_read += event.start_cache_read.value_or(0);
    counts.cache_creation += event.start_cache_creation.value_or(0);
    counts.output += event.start_output.value_or(0);
  } else if (type == "message_delta") {
    if (event.delta_stop_reason) reply_.stop_reason = *event.delta_stop_reason;
    if (event.output_tokens) reply_.counts.output = *event.output_tokens;  // a running total
  } else if (type == "error") {
    error_ = event.error_message;
    error_type_ = event.error_type;
    if (!error_ && !error_type_) error_ = std::string(ko_en("알 수 없는 오류", "Unknown error"));
  } else if (type == "message_stop") {
    stopped_ = true;
  }
}

std::expected<ApiResponse, ApiError> reply_reader::finish(std::optional<std::string> broke) {
  if (sse_.overflowed())
    return std::unexpected(ApiError{ApiError::Kind::Other,
                                    std::string(ko_en("답이 너무 길게 와서 읽지 않았어요.", "The reply was too long to read.")),
                                    "an event past the size limit", reply_.counts});
  if (error_ || error_type_) {
    // The tokens the reply reported before its error were spent all the same.
    ApiError error = error_from_stream(error_type_, error_);
    error.counts = reply_.counts;
    return std::unexpected(std::move(error));
  }
  if (!stopped_) {
    // What streamed stays on the page; the user learns that it is not the whole answer.
    return std::unexpected(ApiError{ApiError::Kind::Cut,
                                    std::string(ko_en("답이 중간에 끊겼어요. 받은 데까지만 보여 드려요. 다시 물어봐 주세요.",
                                                      "The answer was cut off; this is as far as it got. Please ask again.")),
                                    broke.value_or("the reply ended before message_stop"), reply_.counts});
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
