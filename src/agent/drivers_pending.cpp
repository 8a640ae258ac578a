// The Codex and model-API drivers until they are built: the question ends with a clear error.
#include "agent/drivers.hpp"
#include "base/lang.hpp"
#include "tools/contract/agent_events.hpp"

namespace corvane {

asio::awaitable<void> run_codex_turn(const TurnInput&, std::shared_ptr<TurnContext> turn,
                                     async_guarded<CodexSession>::lease session, codex_settings,
                                     std::shared_ptr<AgentState> state) {
  session.release();
  state->turn_slot->publish(nullptr);
  emit_agent_event(turn->app, agent_event::error(ErrorKind::other, not_available_yet("Codex")));
  co_return;
}

}  // namespace corvane
