#pragma once
#include <asio/awaitable.hpp>
#include <memory>
#include <string_view>

#include "tools/contract/turn.hpp"
#include "tools/contract/tool_call.hpp"
#include "tools/registry.hpp"

namespace corvane {

inline constexpr std::string_view kAppNotReady = "앱이 아직 준비되지 않았어요";

// The one place a tool call becomes an action. Applies the approval rules, dispatches by name,
// and always returns an outcome: every refusal, bad argument or failure is ok false with a
// Korean text for the model. Runs on the runtime; blocking bodies go to turn->blocking.
asio::awaitable<ToolOutcome> execute_tool(std::shared_ptr<TurnContext> turn, ToolCall call);

}  // namespace corvane
