/*
 * Prepares a home folder, a fake API process and the runtime thread, then sends questions through
 * them. start_runtime must come before ask, ask_async, reset and finish, whose coroutines run on
 * its thread and which share one state. finish is the orderly end; the destructor also covers a
 * test that stopped halfway, and halting a second time does no harm.
 */
#include "real_agent_cli.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>

#include "agent/reset.hpp"
#include "tools/bridge.hpp"
#include "tools/contract/tool_call.hpp"

namespace corvane::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder must be fresh, as create_symlink throws when the link already exists. Ignoring
// SIGPIPE affects the whole test process.
real_agent_cli::real_agent_cli(const fs::path& folder, const std::string& name, const fs::path& cli)
    : folder(folder), home(folder / "home") {
  ::signal(SIGPIPE, SIG_IGN);
  fs::create_directories(home / ".local" / "bin");
  fs::create_symlink(cli, home / ".local" / "bin" / name);
}

// The runtime thread ends first, so no handler still runs on it while the members are destroyed.
real_agent_cli::~real_agent_cli() {
  runtime_.halt();
  if (api_) api_->kill_group();
}

void real_agent_cli::start_api(std::string_view script, const fs::path& scenario) {
  const fs::path port_file = folder / "port";
  platform::SpawnOptions options;
  options.argv = {"/usr/bin/python3", (fs::path(CORVANE_SOURCE_DIR) / "tests/support" / script).string(),
                  scenario.string(), port_file.string()};
  options.pipe_stdout = options.pipe_stderr = false;
  auto server = platform::spawn(options);
  ASSERT_TRUE(server) << server.error();
  // Stored before the wait, so the destructor can kill the process even if no port ever appears.
  api_.emplace(std::move(*server));
  // Waits at most 200 times 25 ms, which is 5 seconds.
  for (int i = 0; i < 200 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(25ms);
  port = read_file_text(port_file);
  ASSERT_FALSE(port.empty());
}

void real_agent_cli::start_runtime(std::string_view tag) {
  runtime_.start();
  // The process id keeps test programs that run side by side apart.
  state->pipe_name = "corvane-tools-" + std::to_string(::getpid()) + "-" + std::string(tag);
  state->settings.data_dir = folder / "data";
  state->settings.tool_server = CORVANE_BINARY_DIR "/corvane";
  bridge_state bridge{state->pipe_name, state->turn_slot};
  socket_ = start_tool_pipe(runtime_.io.get_executor(), state->pipe_name,
                            [bridge](std::string line) { return bridge_reply(bridge, std::move(line)); });
}

void real_agent_cli::ask(std::string text) {
  AskRequest request;
  request.text = std::move(text);
  auto done = runtime_.ask(&sink, state, std::move(request));
  // A failed assertion only leaves this function: the turn goes on running, still using sink and
  // state.
  ASSERT_EQ(done.wait_for(120s), std::future_status::ready);
  EXPECT_TRUE(done.get());
}

std::future<std::expected<void, std::string>> real_agent_cli::ask_async(std::string text) {
  AskRequest request;
  request.text = std::move(text);
  return runtime_.ask(&sink, state, std::move(request));
}

// Running out of time does not cancel the reset, which continues on the runtime thread.
bool real_agent_cli::reset(std::chrono::seconds limit) {
  auto done = asio::co_spawn(runtime_.io, reset_session(state), asio::use_future);
  return done.wait_for(limit) == std::future_status::ready;
}

void real_agent_cli::finish() {
  // Needs the runtime thread alive, so it comes before stop; this wait has no limit.
  asio::co_spawn(runtime_.io, reset_session(state), asio::use_future).get();
  socket_->remove();
  runtime_.stop();
}

}  // namespace corvane::testing
