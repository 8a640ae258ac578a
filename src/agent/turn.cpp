/*
 * Runs one question from start to finish: it claims the busy flag, picks a route from the saved
 * provider, the login states and the key, gathers the screenshot and files, then hands the input
 * and a shared TurnContext to the chosen driver. Blocking work is awaited on the pool, and the
 * stop token taken at the start travels with the input. Only the busy refusal is returned as an
 * error; other failures detected here reach the page as events. The helpers ahead of run_turn
 * build prompt text and prepare folders.
 */
#include "agent/turn.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

#include "agent/claude_code/driver.hpp"
#include "agent/drivers.hpp"
#include "agent/key_store.hpp"
#include "agent/provider.hpp"
#include "agent/sign_in.hpp"
#include "agent/tool_commands.hpp"
#include "attach/attach.hpp"
#include "base/errno_text.hpp"
#include "base/lang.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "tools/bodies/capture.hpp"
#include "tools/contract/agent_events.hpp"
#include "tools/contract/blocking.hpp"
#include "tools/pipe/path.hpp"

namespace corvane {

namespace fs = std::filesystem;

// The names are indexed by the enum's value, so their order must match CliFailure::Kind. Dumping
// the text as JSON quotes and escapes it, and invalid UTF-8 is replaced instead of throwing: kind
// Other with the text a"b gives Other("a\"b").
std::string debug_form(const CliFailure& failure) {
  static constexpr const char* names[] = {"Spawn", "Auth", "Limit", "Other"};
  return fmt::format("{}({})", names[static_cast<int>(failure.kind)], nlohmann::json(failure.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::expected<void, CliFailure> prepare_work_folder(const fs::path& folder) {
  auto failed = [&](int error) {
    return std::unexpected(CliFailure{
        CliFailure::Kind::Other,
        fmt::format(fmt::runtime(ko_en("작업 폴더에 쓸 수 없어서 시작하지 못했어요: {} ({})",
                                       "Couldn't start because the work folder can't be written: {} ({})")),
                    folder.native(), write_failure_reason(error))});
  };
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return failed(error.value());
  // Repeated on every call, because create_directories accepts a folder that already exists and
  // leaves its permissions as they were.
  if (::chmod(folder.c_str(), 0700) != 0) return failed(errno);
  return {};
}

std::string with_past_turns(std::span<const PastTurn> turns) {
  if (turns.empty()) return {};
  std::string out = "앞선 대화 (참고만):\n";
  // Takes the newest quoted_turns entries, oldest first: were the limit 3, five turns would start
  // at index 2. Answers are cut to 600 characters while questions stay whole, which keeps long
  // answers from swelling the prompt.
  for (const auto& turn : turns.subspan(turns.size() > quoted_turns ? turns.size() - quoted_turns : 0))
    out += fmt::format("[질문] {}\n[답] {}\n", turn.question, utf8::prefix_chars(turn.answer, 600));
  return out + "\n지금 질문: ";
}

void remember_turn(std::vector<PastTurn>& turns, PastTurn turn) {
  // Leaves quoted_turns - 1 entries so that the push below brings the list back to the limit; with
  // a limit of 3, a full list drops its oldest and keeps two. The limit must be at least 1.
  if (turns.size() >= quoted_turns) turns.erase(turns.begin(), turns.end() - (quoted_turns - 1));
  turns.push_back(std::move(turn));
}

std::string handover_note(TurnContext& turn) {
  std::vector<TurnRecord::done_call> calls;
  {
    std::lock_guard guard(turn.record_lock);
    // Copied under the lock and formatted after it, so tool calls that record their results are
    // not held up by the string building.
    calls = turn.record.calls;
  }
  if (calls.empty()) return {};
  constexpr std::size_t kMostCalls = 30;
  std::string out =
      "\n\n[앞 모델이 이 질문에서 이미 한 일]\n아래 도구 호출은 이미 실행됐다. 같은 호출을 되풀이하지 말고 그 결과에서 "
      "이어서 해라. 사용자가 이미 답한 확인은 다시 묻지 않는다.\n";
  // Keeps the last 30 calls under their original numbers: with 35 calls, first is 5 and the list
  // runs from 6 to 35.
  const std::size_t first = calls.size() > kMostCalls ? calls.size() - kMostCalls : 0;
  for (std::size_t i = first; i < calls.size(); ++i)
    out += fmt::format("{}. {} {} → {}: {}\n", i + 1, calls[i].name, calls[i].input, calls[i].ok ? "성공" : "실패",
                       calls[i].result);
  return out;
}

std::string context_block(const std::tm& local, std::span<const fs::path> folders) {
  static constexpr std::string_view weekdays[] = {"일", "월", "화", "수", "목", "금", "토"};
  char date[32], time[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M", &local);
  std::string joined;
  for (const auto& folder : folders) {
    if (!joined.empty()) joined += ", ";
    // File names on Linux may hold arbitrary bytes, so each path is converted before it joins the
    // prompt text.
    joined += utf8::lossy(folder.string());
  }
  std::string_view language =
      ui_english ? "Reply language: English (if the user writes in another language, reply in that language). Tool "
                   "results may be in Korean; translate them in your reply."
                 : "답 언어: 한국어 (사용자가 다른 언어로 물으면 그 언어로)";
  // Without user folders the line would name nothing: it is left out.
  const std::string folder_line = joined.empty() ? "" : fmt::format("사용자 폴더: {}\n", joined);
  // tm_wday counts from Sunday as 0, which is why the weekday table starts with 일. The folder line
  // brings its own line break, so leaving it out leaves no blank line.
  return fmt::format("지금: {} ({}) {}\n{}{}", date, weekdays[local.tm_wday % 7], time, folder_line, language);
}

void emit_turn_stopped(event_sink* app) {
  emit_agent_event(app, agent_event::notice(ko_en("답을 멈췄어요", "Stopped the answer")));
  emit_agent_event(app, agent_event::done());
}

// Both bounds are accepted: 1380 is used as given, while 14, 13800, NaN or a missing rate gives
// 1400.
double won_rate(std::optional<double> rate) { return rate && *rate >= 500 && *rate <= 5000 ? *rate : 1400; }

namespace {

// Ends the turn on every path out of run_turn, a thrown or cancelled one included: the
// screen-control job is closed and the next question may start.
struct turn_end {
  AgentState& state;
  event_sink* app;
  bool armed_job = false;
  ~turn_end() {
    if (armed_job) {
      state.turn_slot->publish(nullptr);  // the driver has emptied it, unless it never finished
      job_guard_drop(*state.job_slot, app);
    }
    // Cleared last, since a new question may enter as soon as this is false and reset_session
    // polls it to learn that the old one is over; the job's end event must be out by then.
    state.busy.store(false);
  }
};

// The agents' files (the prompt, the tool server entry) must be the user's alone: without the
// data folder they go to the user's private runtime folder, never the shared temporary one.
// Empty when neither can be had; the driver then fails to start.
fs::path work_folder(const AgentState& state, std::string_view name, std::string_view fallback) {
  // Inside the agent's own data folder the short name is enough; the fallback sits directly in the
  // runtime folder and so carries the app's name.
  if (auto dir = agent_data_dir(state)) return *dir / name;
  if (auto dir = tool_pipe_dir(true)) return fs::path(*dir) / fallback;
  return {};
}

fs::path tool_server_path(const AgentState& state) {
  if (state.settings.tool_server) return *state.settings.tool_server;
  return own_executable().value_or(fs::path());
}

std::optional<fs::path> codex_sessions_dir(const env_reader& env) {
  // CODEX_HOME wins over HOME, and a variable set to nothing counts as unset. With only
  // HOME=/home/u the result is /home/u/.codex/sessions.
  if (auto home = env("CODEX_HOME"); home && !home->empty()) return fs::path(*home) / "sessions";
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home) / ".codex" / "sessions";
  return std::nullopt;
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> run_turn(event_sink* app, std::shared_ptr<AgentState> state,
                                                             AskRequest request, asio::any_io_executor blocking) {
  // The exchange tests and sets in one step, so of two questions arriving together just one gets
  // through. The refusal leaves before turn_end exists; otherwise it would clear the flag of the
  // question still running.
  if (state->busy.exchange(true))
    co_return std::unexpected(std::string(ko_en("아직 앞의 질문에 답하는 중이에요", "Still answering the last question")));
  turn_end end{*state, app};
  // Taken at once, so a reset that comes at any later point stops this question.
  std::stop_token stop = state->turn_stop.begin_turn();

  auto keys = state->settings.keys;
  // The keyring and the file are read on the pool. Each job is a named closure moved in:
  // GCC 12 destroys a closure temporary of a co_await operand twice.
  auto read_key = [keys] { return keys ? read_api_key(*keys) : std::nullopt; };
  auto key_read = co_await run_blocking_on(blocking, std::move(read_key));
  // A pool job that failed and a key that is not there are treated alike: the turn goes on without
  // a key.
  std::optional<std::string> key = key_read ? std::move(*key_read) : std::nullopt;
  CliStatus cc = state->cc_status.copy();
  CliStatus codex = state->codex_status.copy();
  auto read_saved = [state] { return saved_provider(*state); };
  auto saved = co_await run_blocking_on(blocking, std::move(read_saved));
  std::optional<Provider> provider = saved ? *saved : std::nullopt;

  Route route = choose_route(provider, cc.state, codex.state, key.has_value());
  // A sign-in check still running may yet find the plan (a slow agent at start-up): the question
  // waits for its answer, and the user hears that it does, instead of it going nowhere or to the
  // paid key.
  const cli_agent plan_agent = provider == Provider::chatgpt ? cli_agent::codex : cli_agent::claude_code;
  const Route plan_route = plan_agent == cli_agent::codex ? Route::codex : Route::cc;
  // A saved choice of the API key never waits, nor does a question whose plan route is already
  // usable. With no saved choice, Claude Code is the plan agent whose check is awaited.
  if (provider != Provider::apikey && route != plan_route && checks_of(*state, plan_agent).load() > 0) {
    emit_agent_event(app, agent_event::notice(ko_en("로그인 확인이 끝나면 보낼게요", "I'll send it once the sign-in check is done")));
    auto check = [state, plan_agent] { return check_sign_in(*state, plan_agent); };
    co_await run_blocking_on(blocking, std::move(check));
    if (stop.stop_requested()) co_return std::expected<void, std::string>();
    // The earlier copies date from before the check, so both states are read again before the
    // route is chosen a second time.
    cc = state->cc_status.copy();
    codex = state->codex_status.copy();
    route = choose_route(provider, cc.state, codex.state, key.has_value());
    const CliState found = (plan_agent == cli_agent::codex ? codex : cc).state;
    // Unknown after the wait means the agent gave no answer, which deserves its own message; an
    // agent that did answer but yields no route falls through to the general text below.
    if (route == Route::none && found == CliState::unknown) {
      const std::string_view app_name = plan_agent == cli_agent::codex ? "Codex" : "Claude Code";
      emit_agent_event(app, agent_event::error(
                                ErrorKind::nolink,
                                fmt::format(fmt::runtime(ko_en("{}가 로그인 확인에 끝내 답하지 않아서 보내지 못했어요. 잠시 뒤 다시 보내 주세요",
                                                               "{} never answered the sign-in check, so the question wasn't "
                                                               "sent. Please send it again in a moment")),
                                            app_name)));
      co_return std::expected<void, std::string>();
    }
  }
  if (route == Route::none) {
    emit_agent_event(app, agent_event::error(ErrorKind::nolink, no_route_text(provider)));
    co_return std::expected<void, std::string>();
  }

  TurnInput input;
  input.stop = stop;
  input.question = std::move(request.text);
  if (request.screen) {
    std::uint64_t island = state->island_window.load(std::memory_order_acquire);
    auto work = [island] { return capture_screen_jpeg(island); };
    auto picture = co_await run_blocking_on(blocking, std::move(work));
    // Folds two kinds of failure into one: the pool could not run the job, or the capture itself
    // failed. Either way the question goes on as text only.
    std::expected<std::string, std::string> shot = picture ? std::move(*picture) : std::unexpected(picture.error());
    if (shot) {
      emit_agent_event(app, agent_event::captured());
      input.screenshot = std::move(*shot);
    } else {
      emit_agent_event(app, agent_event::notice(fmt::format(
                                fmt::runtime(ko_en("화면을 못 찍어서 글로만 물어볼게요 ({})",
                                                   "Couldn't capture the screen, asking with text only ({})")),
                                shot.error())));
    }
  }
  if (!request.files.empty()) {
    // The list is copied into the job, not moved, because the paths are needed again for the
    // question text below.
    auto work = [files = request.files] { return read_attachments(files); };
    auto read = co_await run_blocking_on(blocking, std::move(work));
    if (read) {
      for (const auto& line : read->second)
        emit_agent_event(app, agent_event::notice(fmt::format(
                                  fmt::runtime(ko_en("파일을 못 넣었어요 — {}", "Couldn't attach the file — {}")), line)));
      input.blocks = std::move(read->first);
    }
    std::string joined;
    for (const auto& path : request.files) joined += (joined.empty() ? "" : ", ") + path;
    input.question += "\n\n붙인 파일 (내용은 위에 있음): " + joined;
  }

  auto turn = make_turn_context(*state, app);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  input.context = context_block(local, turn->user_folders);
  input.krw_rate = won_rate(request.krw_rate);
  if (state->settings.foreground) turn->target_window = state->settings.foreground();
  // A request that does not say gets confirmations switched on.
  turn->confirm_on = request.confirm_on.value_or(true);
  turn->blocking = blocking;
  {
    std::lock_guard guard(state->job_slot->lock);
    state->job_slot->job.reset();  // a job left by an earlier turn goes without an event
  }
  // Armed only from here on: a turn that ended earlier never touched the job or turn slot, so its
  // guard just clears the busy flag.
  end.armed_job = true;

  switch (route) {
    case Route::codex: {
      if (!codex.path) {
        emit_agent_event(app, agent_event::error(ErrorKind::nolink, ko_en("Codex를 찾지 못했어요", "Couldn't find Codex")));
        break;
      }
      turn->tally.escalated = true;
      // Published only once the context is filled in, because from this moment others can reach it
      // through the slot.
      state->turn_slot->publish(turn);
      // reset_session takes this same lock to clear the conversation, so it waits for as long as
      // the driver keeps the session it is given.
      auto session = co_await state->codex.lock();
      codex_settings settings{*codex.path, work_folder(*state, "codex", "corvane-codex"), state->pipe_name,
                              codex_sessions_dir(state->settings.env), tool_server_path(*state)};
      // Built apart from the co_await: GCC 12 destroys temporaries of a co_await operand twice.
      auto run = run_codex_turn(input, turn, std::move(session), std::move(settings), state);
      co_await std::move(run);
      break;
    }
    case Route::cc: {
      if (!cc.path) {
        emit_agent_event(app, agent_event::error(ErrorKind::nolink,
                                                 ko_en("Claude Code를 찾지 못했어요", "Couldn't find Claude Code")));
        break;
      }
      turn->tally.escalated = false;
      state->turn_slot->publish(turn);
      auto session = co_await state->cc.lock();
      // The driver learns only whether a key exists, not the key itself; the fallback below is
      // possible just in that case.
      cc_settings settings{*cc.path, work_folder(*state, "cc", "corvane-cc"), tool_server_path(*state), state->pipe_name,
                           key.has_value()};
      auto run = run_cc_turn(input, turn, std::move(session), std::move(settings), state);
      cc_outcome outcome = co_await std::move(run);
      // The fallback reuses the same input and turn, so the calls recorded so far stay within
      // reach of handover_note. Without a key the turn ends here.
      if (outcome == cc_outcome::fall_back_to_api && key) {
        auto api = run_api_turn(input, turn, *key, state);
        co_await std::move(api);
      }
      break;
    }
    case Route::api: {
      // Dereferenced without a check, so choose_route must return api only when it was told that a
      // key exists.
      auto api = run_api_turn(input, turn, *key, state);
      co_await std::move(api);
      break;
    }
    case Route::none: break;
  }
  co_return std::expected<void, std::string>();
}

}  // namespace corvane
