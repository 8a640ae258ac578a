#pragma once
// The sign-in windows of connect_cc and connect_codex: a visible terminal running the agent's own
// sign-in, after installing the agent when it is missing.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/state.hpp"

namespace corvane {

enum class cli_agent { claude_code, codex };

// Asks the agent whether it is signed in (its login probe), counted in `checks_of` while it
// runs; one already running is joined, not started again. Blocking: the pool or a plain thread.
CliState check_sign_in(AgentState& state, cli_agent agent);
std::atomic<int>& checks_of(AgentState& state, cli_agent agent);

// The shell script the window runs: sign in with the found program, or install first.
std::string sign_in_script(cli_agent agent, const std::optional<std::filesystem::path>& program);

// Writes the script to the agent's work folder and opens the window; the error is the user's
// text. Returns as soon as the window has started.
std::expected<void, std::string> open_sign_in_window(const AgentState& state, cli_agent agent);

}  // namespace corvane
