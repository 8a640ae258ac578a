// The real Claude Code command-line agent (npm, pinned in claude_cli/package-lock.json), started by
// our driver exactly as in production: ~/.local/bin/claude of a HOME of the test's own holding a
// throwaway plan sign-in, its messages API a loopback fake (tests/support/fake_messages_api.py)
// that answers with one call of our list_dir tool and then text. The tool runs in this process
// through the real tool server binary and the real pipe.
#include <gtest/gtest.h>

#include <cstdlib>

#include "agent/login.hpp"
#include "../support/real_agent_cli.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const fs::path cli = fs::path(CORVANE_SOURCE_DIR) / "tests/agent/claude_cli/node_modules/@anthropic-ai/claude-code/bin/claude.exe";

TEST(RealClaudeCode, AnswersThroughOurToolServerAndStreamsToThePage) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "claude", cli);
  fs::create_directories(run.home / ".claude");
  std::ofstream(run.home / ".claude" / ".credentials.json")
      << R"({"claudeAiOauth":{"accessToken":"throwaway-access","refreshToken":"throwaway-refresh","expiresAt":4102444800000,"scopes":["user:inference","user:profile"],"subscriptionType":"pro"}})";
  const fs::path listed = temp.path / "listed";
  fs::create_directories(listed);
  std::ofstream(listed / "보고서.txt") << "x";

  const fs::path scenario = temp.path / "api.json";
  std::ofstream(scenario) << json{{"replies", json::array({{{"when", {{"last_is_tool_result", false}, {"has_tool", "mcp__corvane__list_dir"}}},
                                                            {"tool_use", {{"name", "mcp__corvane__list_dir"}, {"input", {{"path", listed.string()}}}}}}})},
                                  {"default", {{"text", "보고서가 하나 있어요"}}}}
                                     .dump();
  ASSERT_NO_FATAL_FAILURE(run.start_api("fake_messages_api.py", scenario));

  // The agent inherits the app's environment, as in production.
  ::setenv("HOME", run.home.c_str(), 1);
  ::setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + run.port).c_str(), 1);
  ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
  ::unsetenv("ANTHROPIC_API_KEY");

  run.start_runtime("c1c1c1c1");
  auto& state = run.state;

  // The real CLI's start can take seconds on a loaded machine; the probe's own deadline is
  // tested with the fake agent, here only the answer it reads matters.
  probe_claude_status(state->cc_status, process_env, 60s);
  ASSERT_EQ(state->cc_status.copy(), (CliStatus{CliState::plan, run.home / ".local" / "bin" / "claude"}));

  ASSERT_NO_FATAL_FAILURE(run.ask("이 폴더에 뭐가 있어?"));

  auto events = run.sink.agent_events();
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

  run.finish();
}

}  // namespace
}  // namespace corvane
