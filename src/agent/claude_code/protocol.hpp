#pragma once
// What we say to Claude Code and what we read back: its command line, the two files it is
// started with, the one input line per question, and the output lines the driver acts on.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/events.hpp"
#include "agent/state.hpp"
#include "agent/turn.hpp"

namespace corvane::claude_code {

inline constexpr std::string_view quick_model = "haiku";
inline constexpr std::string_view deep_model = "sonnet";
inline constexpr std::uint32_t quick_max_turns = 8;
inline constexpr std::uint32_t deep_max_turns = 60;

// The 23 arguments of a resident streamed-JSON session with only our tools.
std::vector<std::string> claude_args(std::string_view model, const std::filesystem::path& mcp_json,
                                     const std::filesystem::path& prompt_md, std::uint32_t max_turns);

// mcp.json: one compact line naming our tool server (this executable with --mcp and the pipe).
std::string mcp_config(const std::filesystem::path& executable, std::string_view pipe_name);

// One user message: the attachments as given, the screen picture, then the text; ends in "\n".
std::string input_line(const std::vector<nlohmann::json>& blocks, const std::optional<std::string>& screenshot,
                       std::string_view text);

// What one output line asks of the driver. A line that is not a JSON object asks nothing.
struct line_effect {
  std::optional<std::string> text;  // a delta of the answer (not of a sub-agent's)
  bool escalate_seen = false;  // the agent called the escalate tool
  enum class window { none, five_hour, seven_day } rate_window = window::none;
  RateWindow rate;  // the window's new value when rate_window is set
  std::optional<CcResult> result;
};
line_effect read_output_line(std::string_view line);

CliFailure classify_cc_result(const CcResult& result);

}  // namespace corvane::claude_code
