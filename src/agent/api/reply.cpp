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

namespace {

const json* member(const json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const std::string* string_member(const json& object, std::string_view name) {
  const json* value = member(object, name);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Only a non-negative JSON integer counts.
std::optional<std::uint64_t> count_member(const json& object, std::string_view name) {
  const json* value = member(object, name);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return std::nullopt;
}

}  // namespace

void reply_reader::feed(std::string_view bytes) {
  sse_.feed(bytes);
  while (sse_.next(data_)) apply_data(data_);
}

void reply_reader::apply_data(std::string_view data) {
  json event = json::parse(data, nullptr, false);
  if (!event.is_discarded()) apply(event);
}

void reply_reader::apply(const json& event) {
  const std::string* type = string_member(event, "type");
  if (!type) return;
  if (*type == "content_block_delta") {
    if (reply_.blocks.empty()) return;
    const json* delta = member(event, "delta");
    const std::string* kind = delta ? string_member(*delta, "type") : nullptr;
    if (!kind) return;
    ResponseBlock& block = reply_.blocks.back();
    if (block.kind == ResponseBlock::Kind::Text && *kind == "text_delta") {
      const std::string* piece = string_member(*delta, "text");
      std::string_view text = piece ? std::string_view(*piece) : std::string_view();
      block.text.append(text);
      if (on_text_) on_text_(text);
    } else if (block.kind == ResponseBlock::Kind::ToolUse && *kind == "input_json_delta") {
      if (const std::string* piece = string_member(*delta, "partial_json")) block.input_json.append(*piece);
    }
  } else if (*type == "content_block_start") {
    ResponseBlock block;
    const json* start = member(event, "content_block");
    const std::string* kind = start ? string_member(*start, "type") : nullptr;
    if (kind && *kind == "tool_use") {
      block.kind = ResponseBlock::Kind::ToolUse;
      if (const std::string* id = string_member(*start, "id")) block.id = *id;
      if (const std::string* name = string_member(*start, "name")) block.name = *name;
    }
    reply_.blocks.push_back(std::move(block));
  } else if (*type == "message_start") {
    const json* message = member(event, "message");
    const json* usage = message ? member(*message, "usage") : nullptr;
    if (!usage) return;
    TokenCounts& counts = reply_.counts;
    if (auto n = count_member(*usage, "input_tokens")) counts.input += *n;
    if (auto n = count_member(*usage, "cache_read_input_tokens")) counts.cache_read += *n;
    if (auto n = count_member(*usage, "cache_creation_input_tokens")) counts.cache_creation += *n;
    if (auto n = count_member(*usage, "output_tokens")) counts.output += *n;
  } else if (*type == "message_delta") {
    if (const json* delta = member(event, "delta"))
      if (const std::string* stop = string_member(*delta, "stop_reason")) reply_.stop_reason = *stop;
    if (const json* usage = member(event, "usage"))
      if (auto n = count_member(*usage, "output_tokens")) reply_.counts.output = *n;  // a running total
  } else if (*type == "error") {
    const json* error = member(event, "error");
    const std::string* message = error ? string_member(*error, "message") : nullptr;
    error_ = message ? *message : std::string(ko_en("알 수 없는 오류", "Unknown error"));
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
