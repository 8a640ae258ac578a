#pragma once
// Shared fixtures of the tool-side tests: a recording event sink and a coroutine runner.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/contract/turn.hpp"
#include "tools/executor.hpp"
#include "base/event_sink.hpp"

namespace corvane::testing {

class recording_sink : public event_sink {
 public:
  bool emit(std::string name, event_payload payload) override {
    std::lock_guard guard(lock_);
    events_.push_back({std::move(name), std::move(payload)});
    return true;
  }
  // The agent events' payloads, in order.
  std::vector<nlohmann::json> agent_events() {
    std::lock_guard guard(lock_);
    std::vector<nlohmann::json> out;
    for (auto& [name, payload] : events_)
      if (name == "corvane://agent") out.push_back(payload);
    return out;
  }
  // The agent events as the page receives them, member order included.
  std::vector<std::string> agent_event_texts() {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (auto& [name, payload] : events_)
      if (name == "corvane://agent") out.push_back(payload.dump());
    return out;
  }
  void clear() {
    std::lock_guard guard(lock_);
    events_.clear();
  }
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (auto& e : agent_events()) out.push_back(e.value("t", ""));
    return out;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::string, event_payload>> events_;
};

// Runs one coroutine to completion on a private io_context.
template <class T>
T run_co(asio::awaitable<T> work) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(work), asio::use_future);
  io.run();
  return future.get();
}

inline std::shared_ptr<TurnContext> make_turn(event_sink* app, bool confirm_on = true) {
  auto turn = std::make_shared<TurnContext>();
  turn->app = app;
  turn->confirm_on = confirm_on;
  return turn;
}

inline std::string first_text(const ToolOutcome& outcome) {
  if (!outcome.content.is_array() || outcome.content.empty()) return {};
  return outcome.content[0].value("text", "");
}

// The tool server binary of this build as one word of a shell command: the tree may lie under
// a folder whose name holds blanks or quotes.
inline std::string tool_server_word() {
  std::string word = "'";
  for (const char c : std::string(CORVANE_BINARY_DIR "/corvane")) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

inline std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One call through the executor with every question it asks answered no (drained, as a stop
// would): its outcome and the detail of the question it asked, empty when it asked none.
struct refused_run {
  ToolOutcome outcome;
  std::string asked;
};
inline refused_run run_answering_no(const std::shared_ptr<TurnContext>& turn, recording_sink& sink, ToolCall call) {
  auto done = std::async(std::launch::async, [&] { return run_co(execute_tool(turn, std::move(call))); });
  while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    cancel_confirmations(*turn->confirmations);
  refused_run run{done.get(), {}};
  for (const auto& event : sink.agent_events())
    if (event.value("t", "") == "confirm") run.asked = event.value("detail", "");
  sink.clear();
  return run;
}

// A fresh folder under the system's temporary folder, removed with the fixture.
struct temp_folder {
  std::filesystem::path path;
  temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-agent-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~temp_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace corvane::testing
