#include "agent/exec.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "agent/approvals.hpp"
#include "agent/args.hpp"
#include "agent/blocking.hpp"
#include "agent/catalogue.hpp"
#include "agent/events.hpp"
#include "agent/progress.hpp"
#include "agent/text.hpp"
#include "control/tools.hpp"

namespace corvane {

namespace {

constexpr std::string_view kNoTarget = "조종할 창이 없어요. window_list로 창을 보고 window_target으로 골라 주세요.";

// What the locked part of a control call learned, so the rest runs without the lock.
struct admission {
  bool is_new = false;
  bool was_running = false;
  std::optional<JobEndReason> ended;
  std::optional<UiElement> element;
  bool danger_on_screen = false;
  window_handle target = 0;
};

admission admit_control_call(TurnContext& turn, const ToolCall& call) {
  admission a;
  std::lock_guard guard(turn.job_slot->lock);
  auto& slot = turn.job_slot->job;
  if (!slot) {
    slot.emplace();
    slot->target_window = turn.target_window;
    a.is_new = true;
  }
  ControlJob& job = *slot;
  a.was_running = !job.end_reason;
  if (a.was_running) {
    if (std::chrono::steady_clock::now() - job.started >= kControlTimeLimit) {
      job.end_reason = JobEndReason::TimeLimit;
    } else if (job.steps >= kControlStepLimit) {
      job.end_reason = JobEndReason::StepLimit;
    } else {
      ++job.steps;
      if (auto id = id_arg(call.input))
        if (auto it = job.elements.find(*id); it != job.elements.end()) a.element = it->second;
      a.danger_on_screen = std::any_of(job.elements.begin(), job.elements.end(), [](const auto& entry) {
        const UiElement& e = entry.second;
        return (e.kind == ElementKind::button || e.kind == ElementKind::link) && has_danger_word(e.name);
      });
    }
  }
  a.ended = job.end_reason;
  a.target = job.target_window;
  return a;
}

bool keys_press_enter(std::string_view keys) {
  std::string lowered = text::to_lower(keys);
  std::size_t start = 0;
  while (start <= lowered.size()) {
    std::size_t end = std::min(lowered.find('+', start), lowered.size());
    if (text::collapse_spaces(std::string_view(lowered).substr(start, end - start)) == "enter") return true;
    start = end + 1;
  }
  return false;
}

// Whether this control step must be confirmed, and the element name to name in the question.
std::optional<std::optional<std::string>> control_question(const ToolCall& call, const admission& a) {
  if (call.name == "window_target") return std::optional<std::string>();
  if (call.name == "ui_key" && a.danger_on_screen && keys_press_enter(get_str_arg(call.input, "keys")))
    return std::optional<std::string>();
  if (call.name == "ui_click") {
    if (a.element) {
      if (has_danger_word(a.element->name)) return std::optional<std::string>(a.element->name);
    } else if (a.danger_on_screen) {
      return std::optional<std::string>();
    }
  }
  return std::nullopt;
}

// Counts a failure against its key; three in a row on one key end the job as stuck.
bool account_control_result(TurnContext& turn, const ToolCall& call, bool ok) {
  std::lock_guard guard(turn.job_slot->lock);
  auto& job = turn.job_slot->job;
  if (!job) return false;
  if (ok) {
    job->failing_key.clear();
    job->failure_run = 0;
    return false;
  }
  auto id = id_arg(call.input);
  std::string key = id ? fmt::format("{}#{}", call.name, *id) : call.name;
  if (key != job->failing_key) {
    job->failing_key = std::move(key);
    job->failure_run = 1;
    return false;
  }
  if (job->failure_run < 255) ++job->failure_run;
  if (job->failure_run >= kControlStuckRun && !job->end_reason) {
    job->end_reason = JobEndReason::Stuck;
    return true;
  }
  return false;
}

asio::awaitable<std::string> window_title_of(TurnContext& turn, window_handle target) {
  auto title = co_await run_blocking(turn, [backend = turn.backend, target] { return target_window_title(*backend, target); });
  co_return title ? *title : std::string();
}

asio::awaitable<ToolOutcome> run_control_procedure(std::shared_ptr<TurnContext> turn, const ToolCall& call) {
  admission a = admit_control_call(*turn, call);
  if (a.ended) {
    if (a.was_running) emit_agent_event(turn->app, agent_event::job_end(job_end_reason_name(*a.ended)));
    co_return text_outcome(false, std::string(job_end_model_text(*a.ended)));
  }
  if (a.is_new) emit_agent_event(turn->app, agent_event::job_start(co_await window_title_of(*turn, a.target)));
  emit_agent_event(turn->app, agent_event::job_step(tool_args_summary(call)));

  if (auto question = control_question(call, a)) {
    std::string title = co_await window_title_of(*turn, a.target);
    std::optional<std::string_view> element_name;
    if (*question) element_name = **question;
    confirm_text asked = control_confirm_text(call, element_name, title);
    if (!co_await ask_user(*turn, call.id, asked.title, asked.detail))
      co_return text_outcome(false, std::string(kControlRefusedText));
  }

  std::expected<ToolOutcome, std::string> result;
  if (a.target == 0 && call.name != "window_list" && call.name != "window_target") {
    result = std::unexpected(std::string(kNoTarget));
  } else {
    auto ran = co_await run_blocking(*turn, [call, backend = turn->backend, slot = turn->job_slot, target = a.target] {
      return run_control_tool(call, *backend, *slot, target);
    });
    if (ran)
      result = std::move(*ran);
    else
      result = std::unexpected(ran.error());
  }

  bool stuck = account_control_result(*turn, call, result && result->ok);
  ToolOutcome outcome = result ? std::move(*result) : text_outcome(false, result.error());
  if (stuck) {
    emit_agent_event(turn->app, agent_event::job_end(job_end_reason_name(JobEndReason::Stuck)));
    outcome.content.push_back({{"text", job_end_model_text(JobEndReason::Stuck)}, {"type", "text"}});
  }
  co_return outcome;
}

}  // namespace

asio::awaitable<ToolOutcome> execute_tool(std::shared_ptr<TurnContext> turn, ToolCall call) {
  if (is_control_tool(call.name)) co_return co_await run_control_procedure(turn, call);
  if (auto ask = approval_for(call, turn->confirm_on)) {
    if (!co_await ask_user(*turn, call.id, ask->title, ask->detail)) co_return text_outcome(false, std::string(kRefusedText));
  }
  tool_body body = find_tool_body(call.name);
  if (body == nullptr) co_return text_outcome(false, fmt::format("'{}' 기능은 이 PC에서 쓸 수 없어요.", call.name));
  co_return co_await body(*turn, call);
}

}  // namespace corvane
