#pragma once
// Finding the two command-line agents and asking each whether it is signed in with a plan.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.hpp"

namespace corvane {

// unknown: the agent did not answer its status command in time, even given longer; it is no
// sign that the user is signed out (a loaded machine starts the agent slowly).
enum class CliState : unsigned char { missing = 0, loggedout = 1, plan = 2, apikey = 3, unknown = 4 };
std::string_view cli_state_name(CliState state);

// One agent's login state and the executable the probe found (the drivers start that file).
struct CliStatus {
  CliState state = CliState::missing;
  std::optional<std::filesystem::path> path;
  bool operator==(const CliStatus&) const = default;
};

// The environment the finders read: HOME and PATH. A function so tests can hand in their own.
using env_reader = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// ~/.local/bin/claude, then "claude" in each folder of PATH. Empty and relative PATH entries are
// skipped: a program found relative to the working folder could be anyone's.
std::optional<std::filesystem::path> find_claude_cli(const env_reader& env = process_env);
// ~/.local/bin/codex, ~/.npm-global/bin/codex, then "codex" in each folder of PATH.
std::optional<std::filesystem::path> find_codex_cli(const env_reader& env = process_env);

// The argument list that starts the agent at path, ready for its own arguments.
std::vector<std::string> cli_command(const std::filesystem::path& path);

// The state an "auth status" answer gives: its "authMethod" alone decides.
CliState classify_claude_status(std::string_view output);
// The state a "login status" answer (standard output, a line feed, standard error) gives.
CliState classify_codex_status(std::string_view output);

inline constexpr std::chrono::seconds kClaudeProbeDeadline{3};
inline constexpr std::chrono::seconds kCodexProbeDeadline{5};
// A status command that missed its deadline is given twice as long at its next run, up to this.
inline constexpr std::chrono::seconds kLongestProbeDeadline{60};

// Runs the status command within its deadline (the process group is killed on the deadline),
// logs the state and stores it with the path in `slot`. A command that misses the deadline makes
// the state unknown (stored at once, so the page shows it is being checked) and is run once more,
// given twice as long and at least a third of `longest`; a second miss leaves it unknown. The
// slot keeps the longer deadline, so each later probe starts where the last one left off and
// doubles it again on a miss, up to `longest`: an agent that needs half a minute to answer is
// read by the second probe, instead of being cut off every time. Blocking: a plain thread or the
// blocking pool, never the UI thread.
CliState probe_claude_status(guarded<CliStatus>& slot, const env_reader& env = process_env,
                             std::chrono::milliseconds deadline = kClaudeProbeDeadline,
                             std::chrono::milliseconds longest = kLongestProbeDeadline);
CliState probe_codex_status(guarded<CliStatus>& slot, const env_reader& env = process_env,
                            std::chrono::milliseconds deadline = kCodexProbeDeadline,
                            std::chrono::milliseconds longest = kLongestProbeDeadline);

}  // namespace corvane
