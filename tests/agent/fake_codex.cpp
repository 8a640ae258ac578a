// A stand-in for the Codex command-line agent, speaking what the driver relies on: "login status"
// answers in plain text; "exec --json ... -" reads the prompt from standard input and answers with
// JSON event lines as its scenario lists. Started through a wrapper script that puts
// "--scenario FILE" first, as the driver starts the real agent.
//
// Scenario (JSON): {"login": text printed for login status, "login_wait_file": path (login status
//   answers once path exists, two minutes at most),
//   "runs": [[step, ...] per exec run, counted across every process of the scenario]}
// Steps: {"thread": id (null: a thread.started without a text id)}, {"message": text},
//   {"completed": true}, {"failed": message}, {"error": message}, {"line": raw text},
//   {"stderr": text}, {"stderr_lines": n, "width": w} (n lines of w bytes, line feed included),
//   {"sleep_ms": n}, {"grandchildren": true} (one sleeper in the fake's group and one that left
//   for a session of its own, both logged), {"hang": true} (never ends by itself),
//   {"rollout": {"primary": p, "secondary": s}} (a session log as Codex writes one, under
//   $CODEX_HOME/sessions/YYYY/MM/DD, named after the thread).
// A run past the list starts a thread (or goes on in the resumed one), says "ok" and completes.
// Every process appends to "<scenario>.log" one JSON line with its pid, arguments, prompt and
// the --image files as they were when it started (existing, size).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_agent.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using fake_agent::log;
using fake_agent::out;

std::string thread_id;  // of this run

// A sleeper that stays behind unless someone ends it; `own_session` takes it out of our group.
int start_sleeper(bool own_session) {
  int pid = ::fork();
  if (pid == 0) {
    if (own_session) ::setsid();
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void write_rollout(const json& limits) {
  const char* home = std::getenv("CODEX_HOME");
  if (!home) return;
  fs::path folder = fs::path(home) / "sessions" / "2026" / "12" / "14";
  fs::create_directories(folder);
  std::ofstream log(folder / ("rollout-2026-12-14T10-00-00-" + thread_id + ".jsonl"), std::ios::app);
  log << json{{"timestamp", "2026-12-14T10:00:00.000Z"}, {"type", "session_meta"}, {"payload", {{"id", thread_id}}}}.dump() << "\n";
  json rate = {{"primary", {{"used_percent", limits.value("primary", 0.0)}, {"window_minutes", 300}}},
               {"secondary", {{"used_percent", limits.value("secondary", 0.0)}, {"window_minutes", 10080}}}};
  log << json{{"timestamp", "2026-12-14T10:00:01.000Z"},
              {"type", "event_msg"},
              {"payload", {{"type", "token_count"}, {"info", nullptr}, {"rate_limits", rate}}}}
             .dump()
      << "\n";
}

void run_step(const json& step) {
  if (step.contains("sleep_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(step["sleep_ms"].get<int>()));
  if (step.contains("thread")) {
    if (step["thread"].is_string()) thread_id = step["thread"];
    out({{"type", "thread.started"}, {"thread_id", step["thread"]}});
  }
  if (step.contains("message"))
    out({{"type", "item.completed"}, {"item", {{"id", "item_0"}, {"type", "agent_message"}, {"text", step["message"]}}}});
  if (step.contains("line")) std::cout << step["line"].get<std::string>() << "\n" << std::flush;
  if (step.contains("stderr")) std::cerr << step["stderr"].get<std::string>() << std::flush;
  if (step.contains("stderr_lines")) {
    const std::string line(step.value("width", 100) - 1, 'e');
    for (int i = 0; i < step["stderr_lines"].get<int>(); ++i) std::cerr << line << "\n";
    std::cerr << std::flush;
  }
  if (step.contains("rollout")) write_rollout(step["rollout"]);
  if (step.value("grandchildren", false))
    log({{"pid", getpid()}, {"grandchildren", {start_sleeper(false), start_sleeper(true)}}});
  if (step.contains("error")) out({{"type", "error"}, {"message", step["error"]}});
  if (step.contains("failed")) out({{"type", "turn.failed"}, {"error", {{"message", step["failed"]}}}});
  if (step.value("completed", false))
    out({{"type", "turn.completed"}, {"usage", {{"input_tokens", 10}, {"cached_input_tokens", 0}, {"output_tokens", 2}}}});
  if (step.value("hang", false))
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto read = fake_agent::read_scenario(args);
  if (!read) return 2;
  const json& scenario = *read;

  if (args.size() >= 2 && args[0] == "login" && args[1] == "status") {
    if (scenario.contains("login_wait_file")) {
      const std::string path = scenario["login_wait_file"];
      for (int i = 0; i < 6000 && access(path.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::cerr << scenario.value("login", "Logged in using ChatGPT") << "\n";
    return 0;
  }
  if (args.empty() || args[0] != "exec") return 2;
  const std::string prompt(std::istreambuf_iterator<char>(std::cin), {});
  json images = json::array();
  std::optional<std::string> resumed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].starts_with("--image=")) {
      struct stat st {};
      std::string path = args[i].substr(8);
      bool there = ::stat(path.c_str(), &st) == 0;
      images.push_back({{"path", path}, {"exists", there}, {"size", there ? st.st_size : 0}});
    }
    if (args[i] == "resume" && i + 2 < args.size()) {
      std::size_t id = i + 1;
      while (args[id].starts_with("--image=")) ++id;
      resumed = args[id];
    }
  }
  log({{"pid", getpid()}, {"args", args}, {"prompt", prompt}, {"images", images}, {"cwd", fs::current_path().string()}});
  thread_id = resumed.value_or("");

  const int n = fake_agent::next_number();
  const json runs = scenario.value("runs", json::array());
  json steps = n < static_cast<int>(runs.size())
                   ? runs[n]
                   : json::array({resumed ? json::object() : json{{"thread", "0199a213-81c0-7800-8aa1-bbab2a03" + std::to_string(5000 + n)}},
                                  {{"message", "ok"}}, {{"completed", true}}});
  for (const auto& step : steps) run_step(step);
  return 0;
}
