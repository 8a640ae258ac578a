#include "tools/executor.hpp"

#include "tools/approvals.hpp"
#include "tools/catalogue.hpp"
#include "tools/control/procedure.hpp"
#include "tools/registry.hpp"
#include "tools/tool_bodies.hpp"

namespace corvane {

asio::awaitable<ToolOutcome> execute_tool(std::shared_ptr<TurnContext> turn, ToolCall call) {
  if (is_control_tool(call.name)) {
    ToolOutcome outcome = co_await run_control_procedure(turn, call);
    co_return outcome;
  }
  if (path_target resolve = find_tool_target(call.name); resolve != nullptr) {
    auto target = resolve(*turn, call);
    if (!target) co_return text_outcome(false, std::move(target.error()));
    if (!call.input.is_object()) call.input = nlohmann::json::object();
    call.input["path"] = std::move(*target);
  }
  if (auto ask = approval_for(call, turn->confirm_on)) {
    bool yes = co_await ask_user(*turn, call.id, std::move(ask->title), std::move(ask->detail));
    if (!yes) co_return text_outcome(false, std::string(kRefusedText));
  }
  tool_body body = find_tool_body(call.name);
  if (body == nullptr) co_return tool_unavailable(call.name);
  ToolOutcome outcome = co_await body(*turn, call);
  co_return outcome;
}

}  // namespace corvane
