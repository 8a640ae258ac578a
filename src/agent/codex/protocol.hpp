#pragma once
// What we say to Codex and what we read back: the command line of one run, the prompt, the JSON
// event lines the driver acts on, and how a failure's text is read.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/state.hpp"
#include "agent/turn.hpp"

namespace corvane::codex {

// A thread id as Codex reports it (a UUID). Anything else never reaches a command line.
bool valid_thread_id(std::string_view id);

// Every backslash doubled, every double quotation mark escaped, the whole put in quotation
// marks: a TOML basic string for a -c value.
std::string quote_cli_value(std::string_view text);

// One "--image=PATH" per file, in order.
std::vector<std::string> image_args(std::span<const std::filesystem::path> images);

// exec --json with only our tool server and no shell of its own; "resume" with the thread when
// there is one; the prompt from standard input ("-").
std::vector<std::string> codex_args(const std::filesystem::path& executable, std::string_view pipe_name,
                                    const std::optional<std::string>& thread,
                                    std::span<const std::filesystem::path> images);

// The prompt of a new thread: the system text without the section on thinking deeper, the
// environment, the context block, the earlier turns and the question.
std::string new_thread_prompt(std::string_view context, std::span<const PastTurn> turns, std::string_view question);
// The prompt of a resumed thread: the context block and the question.
std::string resume_prompt(std::string_view context, std::string_view question);

// What one output line asks of the driver. A line that is not a JSON object asks nothing.
struct event_effect {
  bool is_event = false;  // a JSON object: it counts as progress once the thread is known
  std::optional<std::optional<std::string>> thread_started;  // set by "thread.started"; inner none: no text id
  std::optional<std::string> message;  // a non-empty agent message
  bool completed = false;
  std::optional<std::string> turn_failed;
  std::optional<std::string> error;
};
event_effect read_event_line(std::string_view line);

// Sign-in trouble, a usage limit, or anything else, from the words of a failure's text.
CliFailure classify_cli_failure(std::string text);

// Standard error as kept: a line is added (with its line feed) only while the text is at most
// this long before it.
inline constexpr std::size_t stderr_keep = 4095;
void keep_stderr_line(std::string& kept, std::string_view line);

}  // namespace corvane::codex
