#include "agent/login.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "platform/process.hpp"

namespace corvane {

namespace fs = std::filesystem;

std::string_view cli_state_name(CliState state) {
  switch (state) {
    case CliState::missing: return "missing";
    case CliState::loggedout: return "loggedout";
    case CliState::plan: return "plan";
    case CliState::apikey: return "apikey";
    case CliState::unknown: return "unknown";
  }
  return "missing";
}

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

// A regular file (links followed) that we may run.
bool is_program(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> first_program(const std::vector<fs::path>& before_path, std::string_view name,
                                      const env_reader& env) {
  for (const auto& candidate : before_path)
    if (is_program(candidate)) return candidate;
  if (auto path = env("PATH")) {
    std::string_view rest = *path;
    while (true) {
      auto colon = rest.find(':');
      std::string_view folder = rest.substr(0, colon);
      if (!folder.empty() && folder.front() == '/') {
        fs::path candidate = fs::path(folder) / name;
        if (is_program(candidate)) return candidate;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

std::optional<fs::path> home(const env_reader& env) {
  auto value = env("HOME");
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

void log_state(std::string_view who, CliState state) {
  log_line(std::string(who) + " 상태: " + std::string(cli_state_name(state)));
}

// The status command's output, or none when it did not end by the deadline (or would not start).
struct probe_run {
  bool started = false;
  bool answered = false;
  std::string out, err;
};

probe_run run_status(const fs::path& program, std::vector<std::string> args, std::chrono::milliseconds deadline) {
  platform::SpawnOptions options;
  options.argv = cli_command(program);
  for (auto& a : args) options.argv.push_back(std::move(a));
  options.end_with_parent = true;  // waited for on the thread that starts it
  platform::CaptureLimits limits;
  limits.stdout_cap = limits.stderr_cap = 64 * 1024;
  limits.time_limit = deadline;
  auto run = platform::run_captured(std::move(options), limits);
  probe_run result;
  if (!run) return result;
  result.started = true;
  result.answered = run->exit_code.has_value();
  result.out = std::move(run->out);
  result.err = std::move(run->err);
  return result;
}

std::string as_text(const std::string& bytes) { return utf8::is_valid(bytes) ? bytes : std::string(); }

// How long the status command is given: the caller's deadline at first, twice as long after each
// miss, up to the longest. Kept per slot, between probes. The first miss gives at least a third of
// the longest (20 s of a minute): an agent a loaded machine keeps a few seconds past the first
// deadline is then still read by the same probe, instead of showing unknown until the next one.
struct patience {
  std::chrono::milliseconds deadline{0};
  std::chrono::milliseconds longest{0};
  std::chrono::milliseconds next() const {
    return std::min(std::max(deadline * 2, longest / 3), std::max(longest, deadline));
  }
};

// The status command, asked once more given longer when it misses the first deadline; the slot
// shows unknown meanwhile. `wait` ends as the longer deadline after a miss.
probe_run run_status_twice(std::string_view who, guarded<CliStatus>& slot, const fs::path& program,
                           const std::vector<std::string>& args, patience& wait) {
  probe_run run = run_status(program, args, wait.deadline);
  if (!run.started || run.answered) return run;
  wait.deadline = wait.next();
  log_line(fmt::format("{} 상태: 답이 늦어서 {} ms 주고 다시 봐요", who, wait.deadline.count()));
  slot.set(CliStatus{CliState::unknown, program});
  run = run_status(program, args, wait.deadline);
  if (run.started && !run.answered) wait.deadline = wait.next();
  return run;
}

// One probe of an agent at a time: a caller that finds one running waits for its answer instead
// of starting another. A status command that takes half a minute would otherwise pile up, one
// more for every re-check the page sends meanwhile.
struct probe_flight {
  std::mutex lock;
  std::condition_variable ended;
  bool running = false;
  std::uint64_t runs = 0;  // probes ended so far
  CliState last = CliState::missing;
  patience wait;  // only the running probe touches it
};

probe_flight& flight_of(const guarded<CliStatus>& slot) {
  // Never destroyed: a probe runs on a plain thread that can still be at work while the app exits,
  // and a table torn down by the exit handlers under it was read after its end.
  static std::mutex& lock = *new std::mutex;
  static auto& flights = *new std::map<const void*, std::unique_ptr<probe_flight>>;
  std::lock_guard hold(lock);
  auto& flight = flights[&slot];
  if (!flight) flight = std::make_unique<probe_flight>();
  return *flight;
}

// probe gets the slot's patience: the longer deadline the last probe left when it missed (the
// slot then reads unknown), else `deadline` again.
template <class F>
CliState one_probe_at_a_time(const guarded<CliStatus>& slot, std::chrono::milliseconds deadline,
                             std::chrono::milliseconds longest, F probe) {
  probe_flight& flight = flight_of(slot);
  {
    std::unique_lock hold(flight.lock);
    if (flight.running) {
      const std::uint64_t seen = flight.runs;
      flight.ended.wait(hold, [&] { return flight.runs != seen; });
      return flight.last;
    }
    flight.running = true;
  }
  // Ends the flight however the probe ends, so a waiter is never left waiting.
  struct landing {
    probe_flight& flight;
    CliState state = CliState::unknown;
    ~landing() {
      std::lock_guard hold(flight.lock);
      flight.running = false;
      flight.last = state;
      ++flight.runs;
      flight.ended.notify_all();
    }
  } landed{flight};
  const bool missed_last = slot.copy().state == CliState::unknown;
  flight.wait.deadline = missed_last ? std::clamp(flight.wait.deadline, deadline, std::max(deadline, longest)) : deadline;
  flight.wait.longest = longest;
  landed.state = probe(flight.wait);
  return landed.state;
}

}  // namespace

std::optional<fs::path> find_claude_cli(const env_reader& env) {
  std::vector<fs::path> first;
  if (auto h = home(env)) first.push_back(*h / ".local" / "bin" / "claude");
  return first_program(first, "claude", env);
}

std::optional<fs::path> find_codex_cli(const env_reader& env) {
  std::vector<fs::path> first;
  if (auto h = home(env)) {
    first.push_back(*h / ".local" / "bin" / "codex");
    first.push_back(*h / ".npm-global" / "bin" / "codex");
  }
  return first_program(first, "codex", env);
}

std::vector<std::string> cli_command(const fs::path& path) { return {path.string()}; }

CliState classify_claude_status(std::string_view output) {
  auto parsed = nlohmann::json::parse(utf8::trim(output), nullptr, false);
  if (!parsed.is_object()) return CliState::loggedout;
  auto method = parsed.find("authMethod");
  if (method == parsed.end() || !method->is_string()) return CliState::loggedout;
  const auto& m = method->get_ref<const std::string&>();
  if (m == "claude.ai" || m == "oauth_token") return CliState::plan;
  if (m == "api_key" || m == "api_key_helper") return CliState::apikey;
  return CliState::loggedout;
}

CliState classify_codex_status(std::string_view output) {
  const std::string text = utf8::to_lower(output);
  auto has = [&](std::string_view what) { return text.find(what) != std::string::npos; };
  if (has("not logged in") || has("logged out")) return CliState::loggedout;
  if (has("logged in") && has("chatgpt")) return CliState::plan;
  if (has("api key") && (has("logged in") || has("configured"))) return CliState::apikey;
  return CliState::loggedout;
}

namespace {

CliState probe_claude_once(guarded<CliStatus>& slot, const env_reader& env, patience& wait) {
  CliState state = CliState::missing;
  if (auto program = find_claude_cli(env)) {
    probe_run run = run_status_twice("Claude Code", slot, *program, {"auth", "status"}, wait);
    if (run.started)
      state = run.answered ? classify_claude_status(utf8::trim(as_text(run.out))) : CliState::unknown;
  }
  log_state("Claude Code", state);
  slot.set(CliStatus{state, find_claude_cli(env)});
  return state;
}

CliState probe_codex_once(guarded<CliStatus>& slot, const env_reader& env, patience& wait) {
  CliState state = CliState::missing;
  auto program = find_codex_cli(env);
  if (program) {
    probe_run run = run_status_twice("Codex", slot, *program, {"login", "status"}, wait);
    if (!run.started) program.reset();
    else if (!run.answered) state = CliState::unknown;
    else state = classify_codex_status(as_text(run.out) + "\n" + as_text(run.err));
  }
  log_state("Codex", state);
  slot.set(CliStatus{state, state == CliState::missing ? std::nullopt : program});
  return state;
}

}  // namespace

CliState probe_claude_status(guarded<CliStatus>& slot, const env_reader& env, std::chrono::milliseconds deadline,
                             std::chrono::milliseconds longest) {
  return one_probe_at_a_time(slot, deadline, longest, [&](patience& wait) { return probe_claude_once(slot, env, wait); });
}

CliState probe_codex_status(guarded<CliStatus>& slot, const env_reader& env, std::chrono::milliseconds deadline,
                            std::chrono::milliseconds longest) {
  return one_probe_at_a_time(slot, deadline, longest, [&](patience& wait) { return probe_codex_once(slot, env, wait); });
}

}  // namespace corvane
