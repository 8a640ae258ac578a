#include "agent/reset.hpp"

#include "agent/claude_code/driver.hpp"

namespace corvane {

asio::awaitable<void> reset_session(std::shared_ptr<AgentState> state) {
  cancel_confirmations(*state->confirmations);
  // A streaming API answer would hold the conversation for up to three minutes: stop it.
  state->api_stop.stop_current();
  {
    auto api = co_await state->api.lock();
    *api = ApiConversation{};
  }
  {
    auto codex = co_await state->codex.lock();
    *codex = CodexSession{};
  }
  {
    auto cc = co_await state->cc.lock();
    end_cc_child(*cc);
    *cc = CcSession{};
  }
}

}  // namespace corvane
