#pragma once
#include <asio/awaitable.hpp>
#include <memory>

#include "agent/state.hpp"

namespace corvane {

// Forgets every provider's conversation: pending questions to the user are answered no and the
// running question is stopped at once (its page hears "stopped" and "done"), then the API, Codex
// and Claude Code conversations are cleared in that order, each lock taken only after the one
// before is released. The Claude Code child is ended (killed and waited for) under its lock. It
// returns once the stopped question has sent its last event.
asio::awaitable<void> reset_session(std::shared_ptr<AgentState> state);

}  // namespace corvane
