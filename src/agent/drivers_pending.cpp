// The model-API driver until it is built: the question ends with a clear error.
#include "agent/drivers.hpp"
#include "base/lang.hpp"
#include "tools/contract/agent_events.hpp"

namespace corvane {

asio::awaitable<void> run_api_turn(const TurnInput&, TurnContext& turn, std::string, std::shared_ptr<AgentState>) {
  emit_agent_event(turn.app, agent_event::error(ErrorKind::other, not_available_yet("API")));
  co_return;
}

}  // namespace corvane
