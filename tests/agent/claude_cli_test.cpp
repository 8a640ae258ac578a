// The real Claude Code command-line agent (npm, pinned in claude_cli/package-lock.json), started by
// our driver exactly as in production: ~/.local/bin/claude of a HOME of the test's own holding a
// throwaway plan sign-in, its messages API a loopback fake (tests/support/fake_messages_api.py)
// that answers with one call of our list_dir tool and then text. The tool runs in this process
// through the real tool server binary and the real pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>
#include <thread>

#include "agent/reset.hpp"
#include "agent/turn.hpp"
#include "platform/process.hpp"
#include "tools/bridge.hpp"
#include "tools/pipe/server.hpp"
#include "tools/contract/tool_call.hpp"
#include "../tools/support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const fs::path cli = fs::path(CORVANE_SOURCE_DIR) / "tests/agent/claude_cli/node_modules/@anthropic-ai/claude-code/bin/claude.exe";

TEST(RealClaudeCode, AnswersThroughOurToolServerAndStreamsToThePage) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  ::signal(SIGPIPE, SIG_IGN);
  testing::temp_folder temp;
  const fs::path home = temp.path / "home";
  fs::create_directories(home / ".claude");
  fs::create_directories(home / ".local" / "bin");
  fs::create_symlink(cli, home / ".local" / "bin" / "claude");
  std::ofstream(home / ".claude" / ".credentials.json")
      << R"({"claudeAiOauth":{"accessToken":"throwaway-access","refreshToken":"throwaway-refresh","expiresAt":4102444800000,"scopes":["user:inference","user:profile"],"subscriptionType":"pro"}})";
  const fs::path listed = temp.path / "listed";
  fs::create_directories(listed);
  std::ofstream(listed / "보고서.txt") << "x";

  const fs::path scenario = temp.path / "api.json";
  std::ofstream(scenario) << json{{"replies", json::array({{{"when", {{"last_is_tool_result", false}, {"has_tool", "mcp__corvane__list_dir"}}},
                                                            {"tool_use", {{"name", "mcp__corvane__list_dir"}, {"input", {{"path", listed.string()}}}}}}})},
                                  {"default", {{"text", "보고서가 하나 있어요"}}}}
                                     .dump();
  platform::SpawnOptions api;
  api.argv = {"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/support/fake_messages_api.py", scenario.string(),
              (temp.path / "port").string()};
  api.pipe_stdout = api.pipe_stderr = false;
  auto server = platform::spawn(api);
  ASSERT_TRUE(server) << server.error();
  for (int i = 0; i < 200 && !fs::exists(temp.path / "port"); ++i) std::this_thread::sleep_for(25ms);
  const std::string port = testing::read_file_text(temp.path / "port");
  ASSERT_FALSE(port.empty());

  // The agent inherits the app's environment, as in production.
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + port).c_str(), 1);
  ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
  ::unsetenv("ANTHROPIC_API_KEY");

  asio::io_context io;
  auto work = asio::make_work_guard(io);
  asio::thread_pool pool(2);
  std::thread runner([&] { io.run(); });
  // A failed assertion returns early: the runtime thread and the fake server must still end.
  struct stop_on_return {
    asio::io_context& io;
    std::thread& runner;
    platform::child_process& fake_api;
    ~stop_on_return() {
      io.stop();
      if (runner.joinable()) runner.join();
      fake_api.kill_group();
    }
  } stop{io, runner, *server};
  auto state = std::make_shared<AgentState>();
  state->pipe_name = "corvane-tools-" + std::to_string(::getpid()) + "-c1c1c1c1";
  state->settings.data_dir = temp.path / "data";
  state->settings.tool_server = CORVANE_BINARY_DIR "/corvane";
  bridge_state bridge{state->pipe_name, state->turn_slot};
  auto socket = start_tool_pipe(io.get_executor(), state->pipe_name,
                                [bridge](std::string line) { return bridge_reply(bridge, std::move(line)); });

  // The real CLI's start can take seconds on a loaded machine; the probe's own deadline is
  // tested with the fake agent, here only the answer it reads matters.
  probe_claude_status(state->cc_status, process_env, 60s);
  ASSERT_EQ(state->cc_status.copy(), (CliStatus{CliState::plan, home / ".local" / "bin" / "claude"}));

  testing::recording_sink sink;
  AskRequest request;
  request.text = "이 폴더에 뭐가 있어?";
  auto done = asio::co_spawn(io, run_turn(&sink, state, request, pool.get_executor()), asio::use_future);
  ASSERT_EQ(done.wait_for(120s), std::future_status::ready);
  EXPECT_TRUE(done.get());

  auto events = sink.agent_events();
  std::vector<std::string> kinds;
  std::string answer;
  for (auto& e : events) {
    kinds.push_back(e["t"]);
    if (e["t"] == "text") answer += e["delta"].get<std::string>();
  }
  ASSERT_GE(events.size(), 4u) << json(events).dump();
  EXPECT_EQ(events[0]["t"], "tool_start") << json(events).dump();
  EXPECT_TRUE(events[0]["code"].get<std::string>().starts_with("list_dir")) << events[0].dump();
  EXPECT_EQ(events[1]["t"], "tool_end");
  EXPECT_EQ(events[1]["ok"], true);
  EXPECT_EQ(answer, "보고서가 하나 있어요");
  EXPECT_EQ(kinds[kinds.size() - 2], "usage");
  EXPECT_EQ(kinds.back(), "done");

  // The tool's result, produced in this process, reached the model.
  bool saw_result = false;
  std::ifstream log(scenario.string() + ".log");
  for (std::string line; std::getline(log, line);) {
    const std::string request = json::parse(line).dump();  // the fake writes \u escapes
    if (request.find("tool_result") != std::string::npos && request.find("보고서.txt") != std::string::npos) saw_result = true;
  }
  EXPECT_TRUE(saw_result);

  asio::co_spawn(io, reset_session(state), asio::use_future).get();
  socket->remove();
  work.reset();
  pool.join();
}

}  // namespace
}  // namespace corvane
