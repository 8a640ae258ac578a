#include "tools/executor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tools/approvals.hpp"
#include "tools/contract/args.hpp"
#include "tools/contract/blocking.hpp"
#include "tools/catalogue.hpp"
#include "tools/contract/agent_events.hpp"
#include "tools/progress.hpp"
#include "tools/control/procedure.hpp"

namespace corvane {

asio::awaitable<ToolOutcome> execute_tool(std::shared_ptr<TurnContext> turn, ToolCall call) {
  if (is_control_tool(call.name)) {
    ToolOutcome outcome = co_await run_control_procedure(turn, call);
    co_return outcome;
  }
  if (auto ask = approval_for(call, turn->confirm_on)) {
    bool yes = co_await ask_user(*turn, call.id, std::move(ask->title), std::move(ask->detail));
    if (!yes) co_return text_outcome(false, std::string(kRefusedText));
  }
  tool_body body = find_tool_body(call.name);
  if (body == nullptr) co_return text_outcome(false, fmt::format("'{}' 기능은 이 PC에서 쓸 수 없어요.", call.name));
  ToolOutcome outcome = co_await body(*turn, call);
  co_return outcome;
}

}  // namespace corvane
