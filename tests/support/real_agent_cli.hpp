#pragma once
// The app's side of questions to a real agent command-line program, started by our driver exactly
// as in production: a HOME of the test's own with the agent as ~/.local/bin/NAME, the loopback fake
// of the model API it is pointed at (a script in tests/support), the runtime thread, the blocking
// pool, and the tool pipe that the real tool server binary reaches. A failed assertion may return
// at any point: the runtime thread and the fake still end with the object, before the state and
// the sink that a turn still running may touch.
#include <chrono>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "agent/state.hpp"
#include "agent_runtime.hpp"
#include "platform/process.hpp"
#include "tools/pipe/server.hpp"
#include "../tools/support.hpp"

namespace corvane::testing {

class real_agent_cli {
 public:
  // The agent cli as ~/.local/bin/name of folder/home.
  real_agent_cli(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& cli);
  ~real_agent_cli();
  real_agent_cli(const real_agent_cli&) = delete;
  real_agent_cli& operator=(const real_agent_cli&) = delete;

  // Starts tests/support/script on scenario; port then holds the port it listens on. A fatal
  // failure when it does not come up.
  void start_api(std::string_view script, const std::filesystem::path& scenario);
  // Starts the runtime thread and the tool pipe, its name made unique by tag, and points the state
  // at the real tool server and a data folder of the test's own.
  void start_runtime(std::string_view tag);
  // One question through the real pipeline: a fatal failure when it takes over two minutes.
  void ask(std::string text);
  // The same, left running: the turn's result once it ends.
  std::future<std::expected<void, std::string>> ask_async(std::string text);
  // reset_chat as the page sends it; true when it replied within the limit.
  bool reset(std::chrono::seconds limit);
  // Ends the session, the pipe and the pool as the app does on its way out.
  void finish();

  const std::filesystem::path folder, home;
  std::string port;

 private:
  // Declared in this order so that, once the destructor has stopped the runtime, the pipe's file,
  // the sink and the state go before the runtime they were used on.
  agent_runtime runtime_;
  std::optional<platform::child_process> api_;

 public:
  std::shared_ptr<AgentState> state = std::make_shared<AgentState>();
  recording_sink sink;

 private:
  std::shared_ptr<pipe_socket_file> socket_;
};

}  // namespace corvane::testing
