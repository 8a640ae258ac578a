// The API provider's question: the conversation sent one streamed request at a time, the tools
// the model asks for run in-process, a restart on the deeper model when the quick one gives up,
// and the month's cost at the end.
#include <fmt/format.h>

#include <algorithm>

#include "agent/api/client.hpp"
#include "agent/api/cost.hpp"
#include "agent/api/history.hpp"
#include "agent/api/request.hpp"
#include "agent/drivers.hpp"
#include "agent/provider.hpp"
#include "agent/system_prompt.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "tools/catalogue.hpp"
#include "tools/contract/agent_events.hpp"
#include "tools/contract/blocking.hpp"
#include "tools/contract/summary.hpp"
#include "tools/executor.hpp"
#include "tools/progress.hpp"

namespace corvane {
namespace {

using nlohmann::json;
using api::ApiError;

// Steps of one attempt: a screen-control job needs many small ones.
constexpr int plain_step_limit = 8;
constexpr int job_step_limit = 60;

int step_limit(TurnContext& turn) {
  std::lock_guard guard(turn.job_slot->lock);
  return turn.job_slot->job ? job_step_limit : plain_step_limit;
}

api::messages_client& client_of(const AgentState& state) {
  if (state.settings.api_client) return *state.settings.api_client;
  // Never destroyed: a transfer still letting go at exit may use it.
  static auto* vendor = new api::messages_client();
  return *vendor;
}

// The counters of one attempt; they start again when the question moves to the deeper model.
struct attempt {
  int steps = 0;
  std::uint16_t tool_count = 0;
  std::uint8_t failure_streak = 0;
  bool escalate_requested = false;
};

struct failure_text {
  ErrorKind kind;
  std::string text;
};

failure_text user_text(const ApiError& error) {
  using K = ApiError::Kind;
  switch (error.kind) {
    case K::Offline:
      return {ErrorKind::offline,
              std::string(ko_en("연결이 끊겼어요. 인터넷을 확인해 주세요.", "Connection lost. Check your internet."))};
    case K::BadKey:
      return {ErrorKind::badkey, std::string(ko_en("API 키가 맞지 않아요. 설정 > 연결에서 다시 넣어 주세요.",
                                                   "That API key didn't work. Add it again in Settings > Connection."))};
    case K::Limit:
      return {ErrorKind::limit, std::string(ko_en("요청 한도에 걸렸어요. 잠시 뒤 다시 물어봐 주세요.",
                                                  "Hit the request limit. Try again in a bit."))};
    case K::Other:
    case K::Cut:
    case K::Cancelled: break;
  }
  return {ErrorKind::other, error.text};
}

void add_usage(std::vector<api::ModelUsage>& usage, std::string_view model, const api::TokenCounts& counts) {
  if (counts == api::TokenCounts{}) return;
  auto it = std::find_if(usage.begin(), usage.end(), [&](const auto& u) { return u.model == model; });
  if (it == usage.end()) it = usage.insert(usage.end(), api::ModelUsage{std::string(model), {}});
  it->counts += counts;
}

// Adds the question's cost to the month's ledger and tells the page the month's total.
asio::awaitable<void> charge_question(const std::vector<api::ModelUsage>& usage, double krw_rate, TurnContext& turn,
                                      AgentState& state) {
  const double cost = api::turn_cost_krw(usage, krw_rate);
  std::optional<api::ledger_file> ledger = agent_ledger(state);
  auto record = [ledger, cost] {
    return ledger ? ledger->add(cost, api::current_month()) : api::ledger_update{cost, std::nullopt};
  };
  auto recorded = co_await run_blocking(turn, std::move(record));
  // The spend is kept for the next save; the user hears that the record lags and why.
  if (recorded && recorded->unwritten) emit_agent_event(turn.app, agent_event::notice(*recorded->unwritten));
  UsageStatus status;
  status.kind = UsageStatus::Kind::api;
  status.krw = recorded ? recorded->total : cost;
  emit_agent_event(turn.app, agent_event::usage(status));
}

}  // namespace

asio::awaitable<void> run_api_turn(const TurnInput& input, std::shared_ptr<TurnContext> turn, std::string key,
                                   std::shared_ptr<AgentState> state) {
  // Taken with the turn, before the lock: a reset that comes after the question began stops it.
  const std::stop_token stop = input.stop;
  auto conversation = co_await state->api.lock();
  json& history = conversation->history;
  history.push_back(api::question_message(input.blocks, input.screenshot, input.question));
  api::prune_history(history);
  const std::size_t start_length = history.size();
  const std::string system = base_system_prompt();
  api::messages_client* client = &client_of(*state);
  std::vector<api::ModelUsage> usage;
  attempt now;
  event_sink* app = turn->app;
  std::optional<ApiError> failure;

  for (;;) {
    if (stop.stop_requested()) {
      failure = ApiError{ApiError::Kind::Cancelled, {}};
      break;
    }
    const std::string_view model = conversation->escalated ? api::deep_model : api::quick_model;
    bool end_attempt = false;
    if (now.steps >= step_limit(*turn)) {
      end_attempt = true;
    } else {
      ++now.steps;
      // The transfer runs on the blocking pool and streams the text to the page from there; it
      // owns everything it touches, so a question that is stopped leaves nothing behind.
      auto exchange = [client, state, app, key, stop, body = api::request_body(model, system, input.context, history)] {
        turn_stopper::transfer running(state->turn_stop);
        api::reply_reader reader([app](std::string_view piece) { emit_agent_event(app, agent_event::text(piece)); });
        return client->exchange(key, body, reader, stop);
      };
      auto done = co_await run_blocking(*turn, std::move(exchange));
      std::expected<api::ApiResponse, ApiError> reply =
          done ? std::move(*done) : std::unexpected(ApiError{ApiError::Kind::Other, done.error()});
      if (!reply) {
        // What the reply reported before it broke off, failed or was stopped is paid for all the
        // same: a cut answer, an error event after message_start, a reset mid-answer.
        add_usage(usage, model, reply.error().counts);
        failure = std::move(reply.error());
        break;
      }
      add_usage(usage, model, reply->counts);
      std::vector<ToolCall> calls = api::collect_tool_calls(reply->blocks);
      if (auto message = api::assistant_message(reply->blocks, calls)) history.push_back(std::move(*message));

      if (calls.empty()) {
        const bool blank = std::all_of(reply->blocks.begin(), reply->blocks.end(), [](const api::ResponseBlock& b) {
          return b.kind != api::ResponseBlock::Kind::Text || utf8::is_blank(b.text);
        });
        const bool empty_answer = blank && now.tool_count == 0;
        if (conversation->escalated || !(now.escalate_requested || now.failure_streak >= 2 || empty_answer)) break;
        end_attempt = true;
      } else {
        json results = json::array();
        for (ToolCall& call : calls) {
          emit_agent_event(app, agent_event::tool_start(call.id, tool_progress_label(call), tool_args_summary(call)));
          ToolOutcome outcome;
          if (!conversation->escalated && is_control_tool(call.name)) {
            // Screen control is the deeper model's: nothing runs, the question restarts there.
            outcome = text_outcome(true, "화면 조종은 더 깊게 생각하는 모델이 이어서 할게요.");
            now.escalate_requested = true;
          } else {
            if (call.name == "escalate")
              now.escalate_requested = true;
            else if (now.tool_count < UINT16_MAX)
              ++now.tool_count;
            auto running = execute_tool(turn, call);
            outcome = co_await std::move(running);
          }
          now.failure_streak = outcome.ok ? 0 : static_cast<std::uint8_t>(std::min(now.failure_streak + 1, 255));
          emit_agent_event(app, agent_event::tool_end(call.id, outcome.ok));
          results.push_back(api::tool_result_block(call.id, outcome));
        }
        history.push_back({{"content", std::move(results)}, {"role", "user"}});
        if (!conversation->escalated && (now.escalate_requested || now.failure_streak >= 2)) end_attempt = true;
      }
    }
    if (!end_attempt) continue;
    if (conversation->escalated) {
      // Only the step limit ends an attempt on the deeper model.
      emit_agent_event(app, agent_event::text("\n\n단계가 너무 많아서 여기서 멈췄어요. 나눠서 다시 물어봐 주세요."));
      break;
    }
    emit_agent_event(app, agent_event::escalated());
    conversation->escalated = true;
    history.erase(history.begin() + static_cast<std::ptrdiff_t>(start_length), history.end());
    // The deeper model starts from the question, told what the quick one's tools already did.
    if (std::string note = handover_note(*turn); !note.empty())
      history[start_length - 1]["content"].push_back({{"text", std::move(note)}, {"type", "text"}});
    now = attempt{};
  }

  if (failure && failure->kind == ApiError::Kind::Cancelled) {
    // A reset or the app's end: the conversation is being cleared and the page hears that the
    // question is over; what was spent until then still goes into the month's cost.
    log_line("API 질문을 멈췄어요");
    conversation.release();
    if (!usage.empty()) {
      auto charge = charge_question(usage, input.krw_rate, *turn, *state);
      co_await std::move(charge);
    }
    emit_turn_stopped(app);
    co_return;
  }
  if (failure) {
    log_line("ask 실패: " + api::debug_form(*failure));
    history = json::array();
    conversation.release();
    if (!usage.empty()) {
      auto charge = charge_question(usage, input.krw_rate, *turn, *state);
      co_await std::move(charge);
    }
    failure_text shown = user_text(*failure);
    emit_agent_event(app, agent_event::error(shown.kind, shown.text));
    co_return;
  }

  auto charge = charge_question(usage, input.krw_rate, *turn, *state);
  co_await std::move(charge);
  emit_agent_event(app, agent_event::done());
}

}  // namespace corvane
