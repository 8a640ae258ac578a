// The Codex driver: one Codex process per question, resuming the conversation's thread, its whole
// process tree ended when the answer is in; the plan's usage from Codex's logs afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <fmt/format.h>
#include <system_error>
#include <thread>

#include "agent/codex/protocol.hpp"
#include "agent/codex/usage.hpp"
#include "agent/drivers.hpp"
#include "agent/line_reader.hpp"
#include "agent/quiet_watch.hpp"
#include "base/base64.hpp"
#include "base/file_store.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "platform/process.hpp"
#include "tools/contract/agent_events.hpp"
#include "tools/contract/blocking.hpp"

namespace corvane {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

CliFailure spawn_failure(std::string text) { return {CliFailure::Kind::Spawn, std::move(text)}; }

std::string errno_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The question's pictures as files Codex can take with --image; gone when the run is over,
// whatever its end.
struct image_files {
  std::vector<fs::path> paths;
  image_files() = default;
  image_files(const image_files&) = delete;
  image_files& operator=(const image_files&) = delete;
  ~image_files() { clear(); }
  void clear() {
    for (const auto& path : paths) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
    paths.clear();
  }
};

// "q-<pid>-<n>.<ext>" in the work folder; none when the text is not Base64 or the file cannot
// be written. A new name every time, and never through a link someone left under it.
std::optional<fs::path> save_image_file(const fs::path& folder, std::string_view base64, std::string_view extension) {
  static std::atomic<std::uint64_t> counter{0};
  auto bytes = base64_decode(base64);
  if (!bytes) return std::nullopt;
  fs::path path = folder / fmt::format("q-{}-{}.{}", ::getpid(), counter.fetch_add(1), extension);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  bool ok = write_all(fd, *bytes) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) return path;
  std::error_code ignored;
  fs::remove(path, ignored);
  return std::nullopt;
}

// Standard error, kept up to its cap, read on a strand of its own so the driver can cut the
// reading short once the process tree is gone.
struct stderr_state {
  stderr_state(const asio::any_io_executor& executor, int fd)
      : strand(asio::make_strand(executor)),
        reader(asio::posix::stream_descriptor(strand, fd), std::size_t(64) << 10, true),
        timer(strand),
        done(executor, 1) {}
  asio::strand<asio::any_io_executor> strand;
  line_reader reader;
  asio::steady_timer timer;
  std::string kept;
  asio::experimental::concurrent_channel<void(asio::error_code, std::string)> done;
};

asio::awaitable<void> read_codex_stderr(std::shared_ptr<stderr_state> s) {
  while (auto line = co_await s->reader.next()) codex::keep_stderr_line(s->kept, *line);
  s->timer.cancel();
  s->done.try_send(asio::error_code{}, std::move(s->kept));
}

// What the driver waits for: the reading ends by itself, or is cut off after the grace time
// (something outside the tree may still hold the pipe); what was kept so far counts.
asio::awaitable<std::string> collect_stderr(std::shared_ptr<stderr_state> s) {
  asio::post(s->strand, [s] {
    s->timer.expires_after(500ms);
    s->timer.async_wait([s](asio::error_code error) {
      if (error) return;
      asio::error_code ignored;
      s->reader.pipe().close(ignored);
    });
  });
  asio::error_code error;
  std::string text = co_await s->done.async_receive(asio::redirect_error(asio::use_awaitable, error));
  co_return error ? std::string() : text;
}

asio::awaitable<void> write_prompt(std::shared_ptr<asio::posix::stream_descriptor> input, std::string prompt) {
  asio::error_code ignored;
  co_await asio::async_write(*input, asio::buffer(prompt), asio::redirect_error(asio::use_awaitable, ignored));
  input->close(ignored);
}

// One Codex process: what it said before it ended.
struct run_record {
  std::string answer;
  std::optional<std::string> thread_id;
  bool completed = false;
  std::optional<std::string> turn_failed;
  std::optional<std::string> last_error;
  bool progress = false;
  std::string stderr_text;
  bool stopped = false;  // a reset or the app's end killed it
  bool quiet = false;    // it wrote nothing for too long and was killed
};

struct run_request {
  const codex_settings& settings;
  std::vector<std::string> args;
  std::string prompt;
  std::stop_token stop;
  std::chrono::milliseconds quiet_limit;
  std::shared_ptr<PendingConfirms> confirmations;
};

asio::awaitable<std::expected<run_record, CliFailure>> run_codex_once(run_request request, TurnContext& turn) {
  auto executor = co_await asio::this_coro::executor;
  platform::SpawnOptions options;
  options.argv = cli_command(request.settings.program);
  for (auto& a : request.args) options.argv.push_back(std::move(a));
  options.working_dir = request.settings.work_dir.string();
  options.pipe_stdin = options.pipe_stdout = options.pipe_stderr = true;
  options.end_with_parent = true;
  auto child = platform::spawn(options);
  if (!child)
    co_return std::unexpected(spawn_failure(
        fmt::format(fmt::runtime(ko_en("Codex를 켜지 못했어요: {}", "Couldn't start Codex: {}")), child.error())));

  if (child->stdin_pipe()) {
    auto input = std::make_shared<asio::posix::stream_descriptor>(executor, child->stdin_pipe().release());
    // Written beside the reading: a prompt larger than the pipe never stalls a child that talks first.
    asio::co_spawn(executor, write_prompt(input, std::move(request.prompt)), asio::detached);
  }
  if (!child->stdout_pipe()) co_return std::unexpected(spawn_failure("출력 연결 실패"));  // the child goes with it
  std::shared_ptr<stderr_state> errors;
  if (child->stderr_pipe()) {
    errors = std::make_shared<stderr_state>(executor, child->stderr_pipe().release());
    asio::co_spawn(errors->strand, read_codex_stderr(errors), asio::detached);
  }

  run_record run;
  {
    line_reader output(asio::posix::stream_descriptor(executor, child->stdout_pipe().release()), line_reader::default_cap,
                       true);
    // A reset or the app's end, and a Codex gone quiet, end the tree at once, which ends the
    // output; both go before the child is reaped below.
    platform::child_process& process = *child;
    std::stop_callback kill_on_stop(request.stop, [&process] { process.kill_tree(); });
    quiet_watch watch(request.quiet_limit, request.confirmations, [&process] { process.kill_tree(); });
    while (auto line = co_await output.next()) {
      watch.heard();
      codex::event_effect effect = codex::read_event_line(*line);
      if (effect.thread_started) run.thread_id = *effect.thread_started;
      if (effect.message) {
        std::string piece = run.answer.empty() ? *effect.message : "\n\n" + *effect.message;
        run.answer += piece;
        emit_agent_event(turn.app, agent_event::text(piece));
        run.progress = true;
      }
      if (effect.completed) run.completed = true;
      if (effect.turn_failed) run.turn_failed = std::move(effect.turn_failed);
      if (effect.error) run.last_error = std::move(effect.error);
      if (run.thread_id) run.progress = true;
      if (run.completed || run.turn_failed) break;
    }
    run.stopped = request.stop.stop_requested();
    run.quiet = watch.fired();
  }
  // Whatever Codex left running (the tool server, anything a tool started) goes with it.
  child->kill_tree();
  child->wait();
  if (errors) {
    auto collect = collect_stderr(errors);
    run.stderr_text = co_await std::move(collect);
  }
  co_return run;
}

std::expected<void, CliFailure> prepare_work_dir(const codex_settings& settings) {
  if (settings.work_dir.empty())
    return std::unexpected(spawn_failure(std::string(ko_en("저장할 곳을 못 찾았어요", "Couldn't find where to save"))));
  // The question's pictures wait here: nobody else may read them.
  if (auto folder = prepare_work_folder(settings.work_dir); !folder) return std::unexpected(std::move(folder.error()));
  if (settings.tool_server.empty()) return std::unexpected(spawn_failure(errno_text(ENOENT)));
  return {};
}

std::string failure_message(const CliFailure& failure) {
  switch (failure.kind) {
    case CliFailure::Kind::Other: return failure.text;
    case CliFailure::Kind::Limit:
      return std::string(ko_en("ChatGPT 요금제 한도를 다 썼어요. 잠시 뒤 다시 물어봐 주세요.",
                               "Your ChatGPT plan limit is used up. Try again in a bit."));
    case CliFailure::Kind::Spawn:
    case CliFailure::Kind::Auth: break;
  }
  return fmt::format(fmt::runtime(ko_en("ChatGPT 요금제 연결이 안 돼요: {}", "ChatGPT plan isn't connected: {}")), failure.text);
}

}  // namespace

asio::awaitable<void> run_codex_turn(const TurnInput& input, std::shared_ptr<TurnContext> turn,
                                     async_guarded<CodexSession>::lease session, codex_settings settings,
                                     std::shared_ptr<AgentState> state) {
  std::optional<CliFailure> failure;
  bool stopped = false;
  std::string answer;
  std::optional<std::string> run_thread;
  image_files images;

  if (auto ready = prepare_work_dir(settings); !ready) failure = ready.error();
  std::string question = input.question;
  if (!failure) {
    if (input.screenshot)
      if (auto path = save_image_file(settings.work_dir, *input.screenshot, "jpg")) images.paths.push_back(*path);
    std::vector<std::string> unread;
    for (const auto& block : input.blocks) {
      const std::string type = block.value("type", json()).is_string() ? block["type"].get<std::string>() : "";
      if (type == "image") {
        const json source = block.value("source", json::object());
        const bool png = source.is_object() && source.value("media_type", json()) == "image/png";
        const json data = source.is_object() ? source.value("data", json()) : json();
        if (data.is_string())
          if (auto path = save_image_file(settings.work_dir, data.get_ref<const std::string&>(), png ? "png" : "jpg"))
            images.paths.push_back(*path);
      } else if (type == "text") {
        if (auto text = block.find("text"); text != block.end() && text->is_string())
          question = text->get<std::string>() + "\n\n" + question;
      } else {
        auto title = block.find("title");
        unread.push_back(title != block.end() && title->is_string() ? title->get<std::string>() : "PDF");
      }
    }
    for (const auto& name : unread)
      emit_agent_event(turn->app, agent_event::notice(fmt::format(
                                      fmt::runtime(ko_en("ChatGPT 경로에서는 {} 파일을 아직 못 읽어요", "Can't read {} files through ChatGPT yet")),
                                      name)));

    // A thread id reaches Codex's command line only in the shape Codex gives them; any other is
    // forgotten and the conversation goes on in a new thread.
    std::optional<std::string> thread = session->thread_id;
    if (thread && !codex::valid_thread_id(*thread)) {
      log_line("Codex 스레드 id가 이상해서 새로 시작해요");
      thread.reset();
      session->thread_id.reset();
    }
    for (;;) {
      if (input.stop.stop_requested()) {
        stopped = true;
        break;
      }
      std::string prompt = thread ? codex::resume_prompt(input.context, question)
                                  : codex::new_thread_prompt(input.context, session->turns, question);
      run_request request{settings,
                          codex::codex_args(settings.tool_server, settings.pipe_name, thread, images.paths),
                          std::move(prompt),
                          input.stop,
                          state->settings.quiet_limit,
                          state->confirmations};
      auto once = run_codex_once(std::move(request), *turn);
      auto run = co_await std::move(once);
      if (!run) {
        failure = run.error();
        break;
      }
      if (run->stopped) {
        stopped = true;
        break;
      }
      if (run->quiet) {
        failure = CliFailure{CliFailure::Kind::Other,
                             std::string(ko_en("Codex가 한참 동안 답이 없어서 멈췄어요. 다시 물어봐 주세요.",
                                               "Codex stopped answering, so I ended it. Please ask again."))};
        break;
      }
      if (run->turn_failed) {
        failure = codex::classify_cli_failure(*run->turn_failed);
      } else if (run->completed) {
        answer = std::move(run->answer);
        run_thread = run->thread_id;
        break;
      } else {
        std::string text = run->last_error.value_or(std::string(utf8::trim(run->stderr_text)));
        if (text.empty()) text = ko_en("Codex가 답 없이 꺼졌어요", "Codex quit without answering");
        failure = codex::classify_cli_failure(std::move(text));
      }
      // A resumed thread that gave nothing at all may be gone on Codex's side: once more in a new one.
      if (failure->kind == CliFailure::Kind::Other && !run->progress && thread) {
        session->thread_id.reset();
        thread.reset();
        failure.reset();
        continue;
      }
      break;
    }
  }
  images.clear();

  if (stopped) {
    // A reset or the app's end: the conversation is being cleared anyway.
    session.release();
    state->turn_slot->publish(nullptr);
    log_line("Codex 질문을 멈췄어요");
    emit_turn_stopped(turn->app);
    co_return;
  }

  if (!failure) {
    if (run_thread) session->thread_id = run_thread;
    remember_turn(session->turns, PastTurn{input.question, answer});
    std::optional<double> pct;
    if (settings.sessions_dir) {
      auto job = [dir = *settings.sessions_dir, thread = session->thread_id] {
        return codex::read_codex_usage(dir, thread);
      };
      auto read = co_await run_blocking_on(turn->blocking, std::move(job));
      if (read) pct = *read;
    }
    session.release();
    state->turn_slot->publish(nullptr);
    UsageStatus status;
    status.kind = UsageStatus::Kind::plan;
    status.pct = pct;
    emit_agent_event(turn->app, agent_event::usage(status));
    emit_agent_event(turn->app, agent_event::done());
    co_return;
  }

  // A failed run forgets the conversation: the next question starts a new thread from nothing.
  session->turns.clear();
  session->thread_id.reset();
  session.release();
  state->turn_slot->publish(nullptr);
  log_line("Codex 실패: " + debug_form(*failure));
  ErrorKind kind = ErrorKind::other;
  if (failure->kind == CliFailure::Kind::Spawn || failure->kind == CliFailure::Kind::Auth) {
    kind = ErrorKind::nolink;
    // The sign-in may have lapsed: look again, so the connection panel shows it.
    std::thread([state] { probe_codex_status(state->codex_status, state->settings.env); }).detach();
  } else if (failure->kind == CliFailure::Kind::Limit) {
    kind = ErrorKind::limit;
  }
  emit_agent_event(turn->app, agent_event::error(kind, failure_message(*failure)));
}

}  // namespace corvane
