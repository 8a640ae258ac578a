// A stand-in for the Claude Code command-line agent, speaking its line protocol: "auth status"
// answers with JSON; a session (-p with stream-JSON in and out) reads one user message per line
// and answers each with the steps its scenario lists. Started through a wrapper script that puts
// "--scenario FILE" first, as the driver starts the real agent.
//
// Scenario (JSON): {"auth": text printed for auth status, "auth_sleep_ms": n, "auth_wait_file":
//   path: auth status answers only once path exists (two minutes at most),
//   "replies": [[step, ...] per message, counted across every process of the scenario]}
// Steps: {"text": delta}, {"line": raw text}, {"json": object}, {"tool_use": name},
//   {"rate": rate_limit_info}, {"result": text, "subtype": s, "is_error": b}, {"crash": true},
//   {"sleep_ms": n}, {"wait_file": path}: holds the turn open until path exists (two minutes at
//   most), {"timed_texts": n, "gap_us": g}: n deltas, each the monotonic clock in
//   nanoseconds when it was written, g microseconds apart (for the benchmark). A message past the list is answered with text "ok" and result "ok".
// Every process appends to "<scenario>.log" one JSON line with its pid and arguments, and one
// per message it read with the model it runs.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_agent.hpp"

using nlohmann::json;

namespace {

using fake_agent::log;
using fake_agent::out;

std::string arg_after(const std::vector<std::string>& args, std::string_view name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return {};
}

void run_step(const json& step, const std::string& model) {
  if (step.contains("sleep_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(step["sleep_ms"].get<int>()));
  if (step.contains("wait_file")) {
    const std::string path = step["wait_file"];
    for (int i = 0; i < 6000 && access(path.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (step.contains("text"))
    out({{"type", "stream_event"},
         {"event", {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", step["text"]}}}}},
         {"parent_tool_use_id", step.value("parent", json(nullptr))}});
  if (step.contains("model_text"))
    out({{"type", "stream_event"},
         {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", model}}}}}});
  if (step.contains("line")) std::cout << step["line"].get<std::string>() << "\n" << std::flush;
  if (step.contains("json")) out(step["json"]);
  if (step.contains("tool_use"))
    out({{"type", "assistant"},
         {"message", {{"content", {{{"type", "tool_use"}, {"id", "t1"}, {"name", step["tool_use"]}, {"input", json::object()}}}}}}});
  if (step.contains("rate")) out({{"type", "rate_limit_event"}, {"rate_limit_info", step["rate"]}});
  if (step.contains("result"))
    out({{"type", "result"}, {"subtype", step.value("subtype", "success")}, {"is_error", step.value("is_error", false)},
         {"result", step["result"]}});
  if (step.value("crash", false)) std::_Exit(3);
  if (step.contains("timed_texts")) {
    const int gap = step.value("gap_us", 0);
    for (int i = 0; i < step["timed_texts"].get<int>(); ++i) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      out({{"type", "stream_event"},
           {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", std::to_string(now.tv_sec * 1'000'000'000LL + now.tv_nsec)}}}}}});
      if (gap > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto read = fake_agent::read_scenario(args);
  if (!read) return 2;
  const json& scenario = *read;

  if (args.size() >= 2 && args[0] == "auth" && args[1] == "status") {
    if (scenario.contains("auth_sleep_ms"))
      std::this_thread::sleep_for(std::chrono::milliseconds(scenario["auth_sleep_ms"].get<int>()));
    if (scenario.contains("auth_wait_file")) {
      const std::string path = scenario["auth_wait_file"];
      for (int i = 0; i < 6000 && access(path.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::cout << scenario.value("auth", "") << std::flush;
    return 0;
  }
  const std::string model = arg_after(args, "--model");
  log({{"pid", getpid()}, {"args", args}});
  std::string line;
  while (std::getline(std::cin, line)) {
    json message = json::parse(line, nullptr, false);
    log({{"pid", getpid()}, {"model", model}, {"input", message}});
    int n = fake_agent::next_number();
    const json& replies = scenario.value("replies", json::array());
    json steps = n < static_cast<int>(replies.size()) ? replies[n] : json::array({{{"text", "ok"}}, {{"result", "ok"}}});
    for (const auto& step : steps) run_step(step, model);
  }
  return 0;
}
