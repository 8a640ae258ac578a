#include "agent/reset.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "agent/claude_code/driver.hpp"

namespace corvane {

asio::awaitable<void> reset_session(std::shared_ptr<AgentState> state) {
  cancel_confirmations(*state->confirmations);
  // A running answer stops at once, on every route: the user asked for a fresh start, and an
  // answer left to run would hold its conversation (and the reply) for minutes. Its page ends it
  // as stopped.
  state->turn_stop.stop_current();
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
  // The reply comes after the stopped question's last event, so the page never meets an event
  // of the old conversation after it has started the new one. Bounded: a question still taking
  // its screen picture or reading its files ends soon after on its own.
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (int i = 0; i < 500 && state->busy.load(); ++i) {
    pause.expires_after(std::chrono::milliseconds(20));
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace corvane
