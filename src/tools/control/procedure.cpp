// A screen-control call inside its job: admission under the job's lock, the questions that
// guard sending or deleting, the backend call on the blocking pool, and the stuck count.
#include "tools/control/procedure.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "tools/contract/agent_events.hpp"
#include "tools/contract/args.hpp"
#include "tools/contract/blocking.hpp"
#include "tools/control/backend.hpp"
#include "tools/control/job.hpp"
#include "tools/control/tools.hpp"
#include "tools/contract/summary.hpp"

namespace corvane {

namespace {

constexpr std::array<std::string_view, 20> kDangerWords = {
    "보내기", "전송", "제출", "결제",   "구매",    "주문",  "삭제",     "지우기", "탈퇴",   "제거",
    "send",   "submit", "pay", "buy", "purchase", "order", "checkout", "delete", "remove", "uninstall"};

}  // namespace

bool has_danger_word(std::string_view name) {
  std::string prepared = utf8::remove_spaces(utf8::to_lower(name));
  if (prepared.empty()) return false;
  for (auto word : kDangerWords)
    if (prepared.find(word) != std::string::npos) return true;
  return false;
}

confirm_text control_confirm_text(const ToolCall& call, std::optional<std::string_view> element_name,
                                  std::string_view window_title) {
  if (call.name == "ui_key")
    return {"Enter를 누르면 보내지거나 제출될 수 있어요. 누를까요?", std::string(window_title)};
  if (call.name == "window_target") return {"이 창을 조종할까요?", get_str_arg(call.input, "title")};
  if (element_name) return {fmt::format("'{}' 버튼을 누를까요?", *element_name), std::string(window_title)};
  std::string detail(window_title);
  if (auto point = point_args(call.input)) detail = fmt::format("{} · ({},{})", window_title, point->first, point->second);
  return {"이 화면엔 보내기·제출 같은 버튼이 있어요. 여기를 누를까요?", std::move(detail)};
}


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
  std::string lowered = utf8::to_lower(keys);
  std::size_t start = 0;
  while (start <= lowered.size()) {
    std::size_t end = std::min(lowered.find('+', start), lowered.size());
    if (utf8::collapse_spaces(std::string_view(lowered).substr(start, end - start)) == "enter") return true;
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

std::shared_ptr<ControlBackend> backend_of(const TurnContext& turn) {
  if (turn.backend) return turn.backend;
  return std::make_shared<NoControlBackend>();
}

asio::awaitable<std::string> window_title_of(TurnContext& turn, window_handle target) {
  auto work = [backend = backend_of(turn), target] { return target_window_title(*backend, target); };
  auto title = co_await run_blocking(turn, std::move(work));
  co_return title ? *title : std::string();
}

}  // namespace

asio::awaitable<ToolOutcome> run_control_procedure(std::shared_ptr<TurnContext> turn, const ToolCall& call) {
  admission a = admit_control_call(*turn, call);
  if (a.ended) {
    if (a.was_running) emit_agent_event(turn->app, agent_event::job_end(job_end_reason_name(*a.ended)));
    co_return text_outcome(false, std::string(job_end_model_text(*a.ended)));
  }
  if (a.is_new) {
    std::string title = co_await window_title_of(*turn, a.target);
    emit_agent_event(turn->app, agent_event::job_start(title));
  }
  emit_agent_event(turn->app, agent_event::job_step(tool_args_summary(call)));

  if (auto question = control_question(call, a)) {
    std::string title = co_await window_title_of(*turn, a.target);
    std::optional<std::string_view> element_name;
    if (*question) element_name = **question;
    confirm_text asked = control_confirm_text(call, element_name, title);
    bool yes = co_await ask_user(*turn, call.id, std::move(asked.title), std::move(asked.detail));
    if (!yes) co_return text_outcome(false, std::string(kControlRefusedText));
  }

  std::expected<ToolOutcome, std::string> result;
  if (a.target == 0 && call.name != "window_list" && call.name != "window_target") {
    result = std::unexpected(std::string(kNoTarget));
  } else {
    auto work = [call, backend = backend_of(*turn), slot = turn->job_slot, target = a.target] {
      return run_control_tool(call, *backend, *slot, target);
    };
    auto ran = co_await run_blocking(*turn, std::move(work));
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

}  // namespace corvane
