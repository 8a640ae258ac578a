#pragma once
#include <asio/awaitable.hpp>
#include <memory>

#include "agent/state.hpp"

namespace corvane {

// Forgets every provider's conversation: pending questions to the user are answered no at once,
// then the API, Codex and Claude Code conversations are cleared in that order, each lock taken
// only after the one before is released, so a running question is waited for and never cut
// short. The Claude Code child is ended (killed and waited for) under its lock.
asio::awaitable<void> reset_session(std::shared_ptr<AgentState> state);

}  // namespace corvane
