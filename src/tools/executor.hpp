#pragma once
#include <asio/awaitable.hpp>
#include <memory>
#include <string_view>

#include "tools/contract/turn.hpp"
#include "tools/contract/tool_call.hpp"

namespace corvane {

inline constexpr std::string_view kAppNotReady = "앱이 아직 준비되지 않았어요";

// The one place a tool call becomes an action. Applies the approval rules, dispatches by name,
// and always returns an outcome: every refusal, bad argument or failure is ok false with a
// Korean text for the model. Runs on the runtime; blocking bodies go to turn->blocking.
asio::awaitable<ToolOutcome> execute_tool(std::shared_ptr<TurnContext> turn, ToolCall call);

// A tool body: reads its own arguments leniently and never throws on bad input.
using tool_body = asio::awaitable<ToolOutcome> (*)(TurnContext& turn, const ToolCall& call);
// The body for a catalogue name, or null for a name that is no tool.
tool_body find_tool_body(std::string_view name);

}  // namespace corvane
