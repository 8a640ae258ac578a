#pragma once
// The Codex and model-API drivers as the turn pipeline calls them.
#include <asio/awaitable.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agent/state.hpp"
#include "agent/turn.hpp"

namespace corvane {

struct codex_settings {
  std::filesystem::path program;
  std::filesystem::path work_dir;
  std::string pipe_name;
  std::optional<std::filesystem::path> sessions_dir;  // for the plan usage in Codex's logs
  std::filesystem::path tool_server;  // this executable, which Codex starts as its tool server
};

// Runs the question while holding `session` (the codex lock); releases it, empties the turn slot
// and sends the turn's last events itself.
asio::awaitable<void> run_codex_turn(const TurnInput& input, std::shared_ptr<TurnContext> turn,
                                     async_guarded<CodexSession>::lease session, codex_settings settings,
                                     std::shared_ptr<AgentState> state);

// Runs the question through the messages API with its own tool loop; sends its own events,
// "done" included, and publishes nothing in the turn slot.
asio::awaitable<void> run_api_turn(const TurnInput& input, std::shared_ptr<TurnContext> turn, std::string key,
                                   std::shared_ptr<AgentState> state);

}  // namespace corvane
