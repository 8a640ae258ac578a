#include "agent/codex/protocol.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "agent/system_prompt.hpp"
#include "base/lang.hpp"
#include "base/utf8.hpp"
#include "tools/contract/args.hpp"

namespace corvane::codex {

using nlohmann::json;

bool valid_thread_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string quote_cli_value(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

std::vector<std::string> image_args(std::span<const std::filesystem::path> images) {
  std::vector<std::string> out;
  for (const auto& image : images) out.push_back("--image=" + image.string());
  return out;
}

std::vector<std::string> codex_args(const std::filesystem::path& executable, std::string_view pipe_name,
                                    const std::optional<std::string>& thread,
                                    std::span<const std::filesystem::path> images) {
  std::vector<std::string> args = {
      "exec",
      "--json",
      "--skip-git-repo-check",
      "-c",
      "approval_policy=\"never\"",
      "-c",
      "mcp_servers.corvane.command=" + quote_cli_value(executable.string()),
      "-c",
      "mcp_servers.corvane.args=[\"--mcp\", " + quote_cli_value(pipe_name) + "]",
      "-c",
      "mcp_servers.corvane.required=true",
      "-c",
      "mcp_servers.corvane.default_tools_approval_mode=\"approve\"",
      "-c",
      "mcp_servers.corvane.disabled_tools=[\"escalate\"]",
      "-c",
      "features.shell_tool=false",
      "-c",
      "features.unified_exec=false",
      "-c",
      "mcp_servers.corvane.tool_timeout_sec=180",
  };
  if (thread) args.push_back("resume");
  for (auto& image : image_args(images)) args.push_back(std::move(image));
  if (thread) args.push_back(*thread);
  args.push_back("-");
  return args;
}

std::string new_thread_prompt(std::string_view context, std::span<const PastTurn> turns, std::string_view question) {
  // The shared text up to the empty line before the section on handing over to a deeper model,
  // which Codex, running on its one model, does without.
  const std::string system = system_prompt_common() + "\n";
  return fmt::format("{}{}\n\n---\n{}\n\n{}{}", system,
                     "\n\n## 이 환경\nCorvane 도구는 MCP 서버 `corvane`에 있다. 셸 명령은 쓰지 말고 Corvane 도구만 쓴다.", context,
                     with_past_turns(turns), question);
}

std::string resume_prompt(std::string_view context, std::string_view question) {
  return fmt::format("{}\n\n{}", context, question);
}

namespace {

std::optional<std::string> string_of(const json* value) {
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

std::string connection_error_text() { return std::string(ko_en("ChatGPT 연결 오류", "ChatGPT connection error")); }

}  // namespace

event_effect read_event_line(std::string_view line) {
  event_effect effect;
  auto value = json::parse(line, nullptr, false);
  if (!value.is_object()) return effect;
  effect.is_event = true;
  const std::string type = string_of(arg_member(value, "type")).value_or("");
  if (type == "thread.started") {
    effect.thread_started = string_of(arg_member(value, "thread_id"));
  } else if (type == "item.completed") {
    const json* item = arg_member(value, "item");
    if (item && string_of(arg_member(*item, "type")) == "agent_message") {
      auto text = string_of(arg_member(*item, "text"));
      if (text && !text->empty()) effect.message = std::move(text);
    }
  } else if (type == "turn.completed") {
    effect.completed = true;
  } else if (type == "turn.failed") {
    const json* error = arg_member(value, "error");
    effect.turn_failed = (error ? string_of(arg_member(*error, "message")) : std::nullopt).value_or(connection_error_text());
  } else if (type == "error") {
    effect.error = string_of(arg_member(value, "message")).value_or(connection_error_text());
  }
  return effect;
}

CliFailure classify_cli_failure(std::string text) {
  const std::string lower = utf8::to_lower(text);
  auto has = [&](std::string_view what) { return lower.find(what) != std::string::npos; };
  if (has("login") || has("log in") || has("auth") || has("401") || has("unauthorized"))
    return {CliFailure::Kind::Auth, std::move(text)};
  if (has("limit") || has("429") || has("quota")) return {CliFailure::Kind::Limit, std::move(text)};
  return {CliFailure::Kind::Other, std::move(text)};
}

void keep_stderr_line(std::string& kept, std::string_view line) {
  if (kept.size() > stderr_keep) return;
  kept += line;
  kept += '\n';
}

}  // namespace corvane::codex
