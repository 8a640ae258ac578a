#pragma once
#include <asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/contract/tool_call.hpp"
#include "tools/contract/turn.hpp"
#include "tools/executor.hpp"

namespace corvane {

using execute_fn = std::function<asio::awaitable<ToolOutcome>(std::shared_ptr<TurnContext>, ToolCall)>;

// What every client handler of the tool pipe shares: the pipe name, the running turn's slot,
// and the executor (execute_tool; tests may stand in their own).
struct bridge_state {
  std::string pipe_name;
  std::shared_ptr<TurnSlot> turn_slot = std::make_shared<TurnSlot>();
  execute_fn execute = execute_tool;
};

// "cc-1", "cc-2", …: process-wide, unique across concurrent clients, never reset.
std::string next_call_id();

enum class gate_verdict { execute, control, escalation };

// Before the turn runs on the deeper model, control calls and escalations are answered by the
// bridge itself (and mark the turn for escalation); afterwards only escalations are.
gate_verdict escalation_gate(std::string_view tool_name, bool escalated);

// Turns one request line into its reply line (ending in "\n"): numbers the call, emits
// tool_start/tool_end, applies the gate, executes, and keeps the turn's tally.
asio::awaitable<std::string> bridge_reply(const bridge_state& state, std::string line);

inline constexpr std::string_view kNoTurn = "지금은 도구를 쓸 수 없어요.";

}  // namespace corvane
