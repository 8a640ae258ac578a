#pragma once
// The Claude Code driver: one question through the resident child, with the move to the deeper
// model, plan usage, failures, and the hand-back for the API fallback.
#include <asio/awaitable.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agent/state.hpp"
#include "agent/turn.hpp"

namespace corvane {

struct cc_settings {
  std::filesystem::path program;
  std::filesystem::path work_dir;
  std::filesystem::path tool_server;
  std::string pipe_name;
  bool key_stored = false;  // a failed plan then goes on through the model API
};

enum class cc_outcome { answered, failed, fall_back_to_api, stopped };

// Runs the question while holding `session` (the cc lock), which it releases itself before it
// empties the turn slot and sends the turn's last events.
asio::awaitable<cc_outcome> run_cc_turn(const TurnInput& input, std::shared_ptr<TurnContext> turn,
                                        async_guarded<CcSession>::lease session, cc_settings settings,
                                        std::shared_ptr<AgentState> state);

// Started after every answered question: after the wait, ends the child when it has not been
// used for the idle limit.
asio::awaitable<void> idle_stop(std::shared_ptr<AgentState> state);

// Takes the child out of the session and ends it (killed and waited for).
void end_cc_child(CcSession& session);

}  // namespace corvane
