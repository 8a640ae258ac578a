#include "agent/claude_code/protocol.hpp"

#include <fmt/format.h>

#include "agent/api/history.hpp"
#include "base/lang.hpp"
#include "base/utf8.hpp"
#include "tools/contract/args.hpp"

namespace corvane::claude_code {

using nlohmann::json;

std::vector<std::string> claude_args(std::string_view model, const std::filesystem::path& mcp_json,
                                     const std::filesystem::path& prompt_md, std::uint32_t max_turns) {
  return {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
          "--include-partial-messages", "--model", std::string(model), "--tools", "", "--strict-mcp-config",
          "--mcp-config", mcp_json.string(), "--allowedTools", "mcp__corvane", "--setting-sources", "local",
          "--system-prompt-file", prompt_md.string(), "--no-session-persistence", "--max-turns",
          std::to_string(max_turns)};
}

std::string mcp_config(const std::filesystem::path& executable, std::string_view pipe_name) {
  // nlohmann's json keeps members in byte order, which is the order the file wants.
  json server = {{"args", {"--mcp", pipe_name}}, {"command", executable.string()}, {"type", "stdio"}};
  json config = {{"mcpServers", {{"corvane", server}}}};
  return config.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string input_line(const std::vector<json>& blocks, const std::optional<std::string>& screenshot,
                       std::string_view text) {
  // The same user message the messages API is sent, wrapped as a stream-JSON input line.
  json message = {{"message", api::question_message(blocks, screenshot, std::string(text))}, {"type", "user"}};
  return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

std::string string_or_empty(const json* value) { return value && value->is_string() ? value->get<std::string>() : ""; }

void read_stream_event(const json& line, line_effect& effect) {
  const json* parent = arg_member(line, "parent_tool_use_id");
  if (parent && !parent->is_null()) return;
  const json* event = arg_member(line, "event");
  if (!event || string_or_empty(arg_member(*event, "type")) != "content_block_delta") return;
  const json* delta = arg_member(*event, "delta");
  if (!delta || string_or_empty(arg_member(*delta, "type")) != "text_delta") return;
  const json* text = arg_member(*delta, "text");
  if (text && text->is_string()) effect.text = text->get<std::string>();
}

void read_assistant(const json& line, line_effect& effect) {
  const json* message = arg_member(line, "message");
  const json* content = message ? arg_member(*message, "content") : nullptr;
  if (!content || !content->is_array()) return;
  for (const auto& block : *content) {
    if (string_or_empty(arg_member(block, "type")) != "tool_use") continue;
    const json* name = arg_member(block, "name");
    // The agent sees our tool under its server's prefix.
    if (name && name->is_string() && name->get_ref<const std::string&>().ends_with("escalate"))
      effect.escalate_seen = true;
  }
}

void read_rate_limit(const json& line, line_effect& effect) {
  const json* info = arg_member(line, "rate_limit_info");
  if (!info) return;
  std::string type = string_or_empty(arg_member(*info, "rateLimitType"));
  if (type == "five_hour") effect.rate_window = line_effect::window::five_hour;
  else if (type == "seven_day") effect.rate_window = line_effect::window::seven_day;
  else return;
  RateWindow w;
  const json* utilization = arg_member(*info, "utilization");
  if (utilization && utilization->is_number()) w.utilization = utilization->get<double>();
  const json* resets = arg_member(*info, "resetsAt");
  if (resets && resets->is_number_integer()) {
    if (resets->is_number_unsigned()) {
      auto u = resets->get<std::uint64_t>();
      if (u <= std::uint64_t(INT64_MAX)) w.resets_at = static_cast<std::int64_t>(u);
    } else {
      w.resets_at = resets->get<std::int64_t>();
    }
  }
  std::string status = string_or_empty(arg_member(*info, "status"));
  if (status == "allowed") w.status = RateWindow::Status::allowed;
  else if (status == "allowed_warning") w.status = RateWindow::Status::allowed_warning;
  else if (status == "rejected") w.status = RateWindow::Status::rejected;
  else w.status = w.utilization ? RateWindow::Status::allowed : RateWindow::Status::none;
  effect.rate = w;
}

void read_result(const json& line, line_effect& effect) {
  const json* is_error = arg_member(line, "is_error");
  effect.result = CcResult{string_or_empty(arg_member(line, "subtype")), string_or_empty(arg_member(line, "result")),
                           is_error && is_error->is_boolean() && is_error->get<bool>()};
}

}  // namespace

line_effect read_output_line(std::string_view line) {
  line_effect effect;
  auto value = json::parse(line, nullptr, false);
  if (!value.is_object()) return effect;
  std::string type = string_or_empty(arg_member(value, "type"));
  if (type == "stream_event") read_stream_event(value, effect);
  else if (type == "assistant") read_assistant(value, effect);
  else if (type == "rate_limit_event") read_rate_limit(value, effect);
  else if (type == "result") read_result(value, effect);
  return effect;
}

CliFailure classify_cc_result(const CcResult& result) {
  const std::string lower = utf8::to_lower(result.result);
  auto has = [&](std::string_view what) { return lower.find(what) != std::string::npos; };
  if (has("login") || has("log in") || has("auth") || has("api key") || has("credit"))
    return {CliFailure::Kind::Auth, result.result};
  if (has("limit") || has("한도")) return {CliFailure::Kind::Limit, result.result};
  if (!result.result.empty()) return {CliFailure::Kind::Other, result.result};
  return {CliFailure::Kind::Other,
          fmt::format(fmt::runtime(ko_en("Claude Code 오류 ({})", "Claude Code error ({})")), result.subtype)};
}

}  // namespace corvane::claude_code
