#include "tools/bridge.hpp"

#include <atomic>
#include <cstdint>
#include <fmt/format.h>

#include "tools/catalogue.hpp"
#include "tools/contract/agent_events.hpp"
#include "tools/contract/summary.hpp"
#include "tools/progress.hpp"
#include "tools/pipe/wire.hpp"

namespace corvane {

namespace {
std::atomic<std::uint64_t> call_counter{1};
}

std::string next_call_id() { return fmt::format("cc-{}", call_counter.fetch_add(1)); }

gate_verdict escalation_gate(std::string_view tool_name, bool escalated) {
  if (tool_name == "escalate") return gate_verdict::escalation;
  if (!escalated && is_control_tool(tool_name)) return gate_verdict::control;
  return gate_verdict::execute;
}

asio::awaitable<std::string> bridge_reply(const bridge_state& state, std::string line) {
  auto call = read_pipe_request(line);
  if (!call) co_return pipe_reply_line(text_outcome(false, std::string(kUnreadableRequest)));
  std::shared_ptr<TurnContext> turn = state.turn_slot->current();
  if (!turn) co_return pipe_reply_line(text_outcome(false, std::string(kNoTurn)));

  call->id = next_call_id();
  emit_agent_event(turn->app, agent_event::tool_start(call->id, tool_progress_label(*call), tool_args_summary(*call)));

  bool escalated;
  {
    std::lock_guard guard(turn->tally_lock);
    escalated = turn->tally.escalated;
  }
  gate_verdict verdict = escalation_gate(call->name, escalated);
  ToolOutcome outcome;
  if (verdict == gate_verdict::execute) {
    try {
      auto running = state.execute(turn, *call);
      outcome = co_await std::move(running);
    } catch (const std::exception& e) {
      outcome = text_outcome(false, e.what());
    }
  } else {
    {
      std::lock_guard guard(turn->tally_lock);
      turn->tally.escalate_requested = true;
    }
    outcome = text_outcome(true, verdict == gate_verdict::control ? "화면 조종은 더 깊게 생각하는 모델이 이어서 할게요."
                                                                  : "더 깊게 생각할게요.");
  }
  {
    std::lock_guard guard(turn->tally_lock);
    ToolTally& tally = turn->tally;
    tally.failure_streak = outcome.ok ? 0 : static_cast<std::uint8_t>(tally.failure_streak == 255 ? 255 : tally.failure_streak + 1);
    bool counted = call->name != "escalate" && verdict != gate_verdict::control;
    if (counted && tally.tool_count < 65535) ++tally.tool_count;
  }
  emit_agent_event(turn->app, agent_event::tool_end(call->id, outcome.ok));
  co_return pipe_reply_line(outcome);
}

}  // namespace corvane
