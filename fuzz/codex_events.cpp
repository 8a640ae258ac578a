// Codex's `exec --json` output, line by line as the driver reads it: what each line asks of the
// driver, the thread id it may later put on a command line, the page events that follow, and
// how a failure's text is classified, from an event or from standard error as it came (any bytes).
// The same bytes are also read as the answer of `codex login status`.
#include "agent/codex/protocol.hpp"
#include "agent/login.hpp"
#include "agent/events.hpp"
#include "agent/turn.hpp"
#include "event_check.hpp"

using namespace corvane;
using fuzz::check_event;
using fuzz::require;

namespace {

void check_failure(std::string text) {
  const std::string given = text;
  const CliFailure failure = codex::classify_cli_failure(std::move(text));
  require(failure.text == given, "a failure keeps its text whole");
  require(failure.kind != CliFailure::Kind::Spawn, "a text never reads as a failure to start");
  check_event(agent_event::error(ErrorKind::other, failure.text));
  (void)debug_form(failure);
}

bool id_char(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  (void)classify_codex_status(rest);
  std::string kept;  // the same lines as standard error
  std::optional<std::string> last_error;
  bool ended = false;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    codex::keep_stderr_line(kept, line);

    codex::event_effect effect = codex::read_event_line(line);
    if (!effect.is_event) {
      require(!effect.thread_started && !effect.message && !effect.completed && !effect.turn_failed && !effect.error,
              "a line that is no JSON object asks nothing");
      continue;
    }
    if (effect.thread_started && *effect.thread_started && codex::valid_thread_id(**effect.thread_started)) {
      const std::string& id = **effect.thread_started;
      // It goes on Codex's command line as an argument of its own.
      require(id.size() == 36 && id.front() != '-', "a thread id taken is a UUID");
      for (char c : id) require(id_char(c), "a thread id taken holds only hex digits and dashes");
    }
    if (effect.message) {
      require(!effect.message->empty(), "a message has text");
      require(utf8::is_valid(*effect.message), "a message is UTF-8 as it is");
      check_event(agent_event::text(*effect.message));
    }
    if (effect.turn_failed) check_failure(*effect.turn_failed);
    if (effect.error) last_error = effect.error;
    ended = ended || effect.completed || effect.turn_failed;
  }
  // A run that ended without a word: the last error event, else what standard error said.
  if (!ended) check_failure(last_error.value_or(std::string(utf8::trim(kept))));
  return 0;
}
