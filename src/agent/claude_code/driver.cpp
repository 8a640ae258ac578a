#include "agent/claude_code/driver.hpp"

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <ctime>
#include <fmt/format.h>
#include <exception>
#include <thread>

#include "agent/claude_code/child.hpp"
#include "agent/claude_code/protocol.hpp"
#include "agent/quiet_watch.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "tools/contract/agent_events.hpp"

namespace corvane {

CcSession::CcSession() = default;
CcSession::CcSession(CcSession&&) noexcept = default;
CcSession& CcSession::operator=(CcSession&&) noexcept = default;
CcSession::~CcSession() = default;

void end_cc_child(CcSession& session) { session.child.reset(); }

namespace {

using clock = std::chrono::steady_clock;

std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// How reading one answer ended.
enum class read_end { escalate, result, ended };

struct send_result {
  read_end how;
  CcResult result;
  bool heard = false;  // the child wrote at least one line for this question
};

asio::awaitable<send_result> read_answer(CcSession& session, TurnContext& turn, quiet_watch& watch) {
  CcChild& child = *session.child;
  send_result out{read_end::ended, {}};
  for (;;) {
    auto line = co_await child.output.next();
    if (!line) break;
    out.heard = true;
    watch.heard();
    auto effect = claude_code::read_output_line(*line);
    if (effect.text) emit_agent_event(turn.app, agent_event::text(*effect.text));
    if (effect.escalate_seen) session.escalate_seen = true;
    if (effect.rate_window == claude_code::line_effect::window::five_hour) session.five_hour = effect.rate;
    if (effect.rate_window == claude_code::line_effect::window::seven_day) session.seven_day = effect.rate;
    if (effect.result) session.last_result = std::move(effect.result);

    bool requested;
    {
      std::lock_guard guard(turn.tally_lock);
      requested = turn.tally.escalate_requested;
    }
    if (!session.escalated && (requested || session.escalate_seen)) {
      out.how = read_end::escalate;
      break;
    }
    if (session.last_result) {
      out.how = read_end::result;
      out.result = std::move(*session.last_result);
      session.last_result.reset();
      break;
    }
  }
  child.last_used = clock::now();
  co_return out;
}

std::string failure_message(const CliFailure& failure) {
  switch (failure.kind) {
    case CliFailure::Kind::Other: return failure.text;
    case CliFailure::Kind::Limit:
      return std::string(ko_en("요금제 한도를 다 썼어요. 잠시 뒤 다시 물어봐 주세요.", "Your plan limit is used up. Try again in a bit."));
    case CliFailure::Kind::Spawn:
    case CliFailure::Kind::Auth: break;
  }
  return fmt::format(fmt::runtime(ko_en("요금제 연결이 안 돼요: {}", "Plan isn't connected: {}")), failure.text);
}

}  // namespace

asio::awaitable<cc_outcome> run_cc_turn(const TurnInput& input, std::shared_ptr<TurnContext> turn,
                                        async_guarded<CcSession>::lease session, cc_settings settings,
                                        std::shared_ptr<AgentState> state) {
  auto executor = co_await asio::this_coro::executor;
  const std::string text0 = input.context + "\n\n" + input.question;
  bool replaced = false;
  bool stopped = false;
  bool resent = false;
  std::string handed_over;  // what the quick model's tools did, for the deeper one
  std::optional<CliFailure> failure;
  std::string answer;

  for (;;) {
    if (input.stop.stop_requested()) {
      stopped = true;
      break;
    }
    const std::string model(session->escalated ? claude_code::deep_model : claude_code::quick_model);
    // A resident child that ended between questions (killed, crashed) cannot answer: a new one
    // starts, as after an idle stop, instead of the question failing as a lost plan.
    if (session->child && session->child->process.try_wait()) end_cc_child(*session);
    if (session->child && session->child->model != model) {
      end_cc_child(*session);
      replaced = true;
    }
    const bool resident = session->child != nullptr;
    if (!session->child) {
      auto started = start_cc_child(executor, {settings.program, settings.work_dir, settings.tool_server,
                                               settings.pipe_name, model});
      if (!started) {
        failure = started.error();
        break;
      }
      session->child = std::move(*started);
    }
    std::string text = (replaced ? with_past_turns(session->turns) + text0 : text0) + handed_over;
    replaced = false;
    session->escalate_seen = false;
    session->last_result.reset();
    {
      std::lock_guard guard(turn->tally_lock);
      turn->tally = ToolTally{0, 0, false, session->escalated};
    }
    bool wrote = false;
    bool quiet = false;
    send_result read{read_end::ended, {}};
    {
      // A reset or the app's end, and an agent gone quiet, end the child at once: its output
      // then ends and the reading with it. Both go before the child can be reaped.
      CcChild& child = *session->child;
      std::stop_callback kill_on_stop(input.stop, [&child] { child.process.kill_group(); });
      quiet_watch watch(state->settings.quiet_limit, state->confirmations, [&child] { child.process.kill_group(); });
      auto write = write_line(child, claude_code::input_line(input.blocks, input.screenshot, text));
      wrote = co_await std::move(write);
      if (wrote) {
        auto reading = read_answer(*session, *turn, watch);
        read = co_await std::move(reading);
      }
      quiet = watch.fired();
    }
    if (input.stop.stop_requested()) {
      stopped = true;
      break;
    }
    // A resident child can die just before the question reaches it, its end not yet seen above:
    // it took nothing of the question (no line back, so no tool ran), and a new child gets it.
    if (resident && !resent && !quiet && (!wrote || (read.how == read_end::ended && !read.heard))) {
      end_cc_child(*session);
      resent = true;
      continue;
    }
    if (quiet) {
      end_cc_child(*session);
      failure = CliFailure{CliFailure::Kind::Other,
                           std::string(ko_en("Claude Code가 한참 동안 답이 없어서 멈췄어요. 다시 물어봐 주세요.",
                                             "Claude Code stopped answering, so I ended it. Please ask again."))};
      break;
    }
    if (!wrote) {
      end_cc_child(*session);
      failure = CliFailure{CliFailure::Kind::Auth,
                           std::string(ko_en("Claude Code가 응답하지 않아요", "Claude Code isn't responding"))};
      break;
    }
    auto escalate = [&] {
      emit_agent_event(turn->app, agent_event::escalated());
      session->escalated = true;
      handed_over = handover_note(*turn);
    };
    if (read.how == read_end::escalate) {
      escalate();
      continue;
    }
    if (read.how == read_end::ended) {
      end_cc_child(*session);
      failure = CliFailure{CliFailure::Kind::Auth,
                           std::string(ko_en("Claude Code가 갑자기 꺼졌어요", "Claude Code quit unexpectedly"))};
      break;
    }
    const CcResult& result = read.result;
    if (result.is_error && result.subtype == "error_max_turns") {
      if (!session->escalated) {
        escalate();
        continue;
      }
      emit_agent_event(turn->app, agent_event::text(ko_en("\n\n단계가 너무 많아서 여기서 멈췄어요. 나눠서 다시 물어봐 주세요.",
                                                          "\n\nStopped here, too many steps. Try asking in smaller parts.")));
      answer = result.result;
      break;
    }
    if (result.is_error) {
      failure = claude_code::classify_cc_result(result);
      break;
    }
    ToolTally tally;
    {
      std::lock_guard guard(turn->tally_lock);
      tally = turn->tally;
    }
    if (!session->escalated &&
        (tally.failure_streak >= 2 || tally.escalate_requested || (utf8::is_blank(result.result) && tally.tool_count == 0))) {
      escalate();
      continue;
    }
    answer = result.result;
    break;
  }

  if (stopped) {
    // A reset or the app's end: the child goes, the conversation is being cleared anyway.
    end_cc_child(*session);
    session.release();
    state->turn_slot->publish(nullptr);
    log_line("Claude Code 질문을 멈췄어요");
    emit_turn_stopped(turn->app);
    co_return cc_outcome::stopped;
  }

  if (!failure) {
    remember_turn(session->turns, PastTurn{input.question, answer});
    UsageStatus status = plan_usage_status(session->five_hour, session->seven_day, unix_now());
    session.release();
    state->turn_slot->publish(nullptr);
    emit_agent_event(turn->app, agent_event::usage(status));
    emit_agent_event(turn->app, agent_event::done());
    asio::co_spawn(executor, idle_stop(state), [](std::exception_ptr error) {
      if (!error) return;
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        log_line(std::string("Claude Code 쉬게 하기 실패: ") + e.what());
      }
    });
    co_return cc_outcome::answered;
  }

  // A failed run: the child goes and the next question starts on the quick model again.
  std::optional<UsageStatus> limit_usage;
  if (failure->kind == CliFailure::Kind::Limit) {
    limit_usage = plan_usage_status(session->five_hour, session->seven_day, unix_now());
    limit_usage->level = "out";
  }
  end_cc_child(*session);
  session->escalated = false;
  session.release();
  state->turn_slot->publish(nullptr);

  log_line("Claude Code 실패: " + debug_form(*failure));
  const bool plan_failure = failure->kind != CliFailure::Kind::Other;
  if (limit_usage) emit_agent_event(turn->app, agent_event::usage(*limit_usage));
  if (failure->kind == CliFailure::Kind::Spawn || failure->kind == CliFailure::Kind::Auth) {
    // The sign-in may have lapsed: look again, so the connection panel shows it.
    std::thread([state] { probe_claude_status(state->cc_status, state->settings.env); }).detach();
  }
  if (plan_failure && settings.key_stored) {
    emit_agent_event(turn->app, agent_event::notice(ko_en("요금제 연결이 안 돼서 API 키로 이어서 답할게요",
                                                          "Plan connection failed, so I'll continue with your API key")));
    co_return cc_outcome::fall_back_to_api;
  }
  emit_agent_event(turn->app, agent_event::error(failure->kind == CliFailure::Kind::Limit ? ErrorKind::limit : ErrorKind::other,
                                                 failure_message(*failure)));
  co_return cc_outcome::failed;
}

asio::awaitable<void> idle_stop(std::shared_ptr<AgentState> state) {
  asio::steady_timer timer(co_await asio::this_coro::executor, state->settings.idle_wait);
  co_await timer.async_wait(asio::use_awaitable);
  auto session = co_await state->cc.lock();
  if (session->child && clock::now() - session->child->last_used >= state->settings.idle_limit) {
    end_cc_child(*session);
    log_line("Claude Code를 쉬게 했어요 (90초 동안 질문 없음)");
  }
}

}  // namespace corvane
