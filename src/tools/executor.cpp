#include "tools/executor.hpp"

#include <mutex>
#include <optional>

#include "base/utf8.hpp"
#include "tools/approvals.hpp"
#include "tools/catalogue.hpp"
#include "tools/control/procedure.hpp"
#include "tools/registry.hpp"
#include "tools/tool_bodies.hpp"

namespace corvane {

namespace {

constexpr std::size_t kRecordedText = 400;

std::optional<bool> earlier_answer(TurnContext& turn, const confirm_text& question) {
  std::lock_guard guard(turn.record_lock);
  for (const auto& [asked, yes] : turn.record.answers)
    if (asked == question) return yes;
  return std::nullopt;
}

void note_done_call(TurnContext& turn, const ToolCall& call, const ToolOutcome& outcome) {
  if (call.name == "escalate") return;  // no step of the work: the hand-over itself
  std::string result;
  for (const auto& block : outcome.content)
    if (block.is_object() && block.value("type", "") == "text" && block.contains("text") && block["text"].is_string()) {
      if (!result.empty()) result += '\n';
      result += block["text"].get_ref<const std::string&>();
    }
  // Enough to tell a later model what ran and how it went; the whole file it read or wrote it
  // can ask for again.
  const auto shortened = [](std::string text) {
    if (text.size() <= kRecordedText) return text;
    return std::string(utf8::prefix_bytes(text, kRecordedText)) + "…";
  };
  std::string input = call.input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard guard(turn.record_lock);
  turn.record.calls.push_back({call.name, shortened(std::move(input)), outcome.ok, shortened(std::move(result))});
}

}  // namespace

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
    // A question the user already answered in this question (the deeper model redoing a step of
    // the quick one) takes that answer instead of being asked again.
    std::optional<bool> yes = earlier_answer(*turn, *ask);
    if (!yes) {
      auto asking = ask_user_answer(*turn, call.id, ask->title, ask->detail);
      yes = co_await std::move(asking);
      if (yes) {
        std::lock_guard guard(turn->record_lock);
        turn->record.answers.emplace_back(std::move(*ask), *yes);
      }
    }
    if (!yes.value_or(false)) {
      ToolOutcome refused = text_outcome(false, std::string(kRefusedText));
      note_done_call(*turn, call, refused);
      co_return refused;
    }
  }
  tool_body body = find_tool_body(call.name);
  if (body == nullptr) co_return tool_unavailable(call.name);
  ToolOutcome outcome = co_await body(*turn, call);
  note_done_call(*turn, call, outcome);
  co_return outcome;
}

}  // namespace corvane
