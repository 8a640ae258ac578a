// The real Codex command-line agent (npm, pinned in codex_cli/package-lock.json), started by our
// driver exactly as in production: ~/.local/bin/codex of a HOME of the test's own, a CODEX_HOME
// holding a throwaway ChatGPT sign-in and a config that points the model provider (and every
// other ChatGPT address) at a loopback fake of the Responses API
// (tests/support/fake_responses_api.py). The fake answers with one call of our list_dir tool, run
// in this process through the real tool server binary and the real pipe, then with text; its
// rate-limit headers end up in Codex's own session log, where the plan's usage is read.
// Without the npm packages the test reports itself skipped (exit code 77).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "agent/login.hpp"
#include "agent/provider.hpp"
#include "base/base64.hpp"
#include "memory_secret.hpp"
#include "../support/real_agent_cli.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The platform package's native program, whichever machine npm installed it for.
std::optional<fs::path> codex_program() {
  const fs::path packages = fs::path(CORVANE_SOURCE_DIR) / "tests/agent/codex_cli/node_modules/@openai";
  std::error_code error;
  for (fs::directory_iterator it(packages, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().starts_with("codex-linux-")) continue;
    for (fs::directory_iterator target(it->path() / "vendor", error); !error && target != end; target.increment(error))
      if (fs::exists(target->path() / "bin" / "codex")) return target->path() / "bin" / "codex";
  }
  return std::nullopt;
}

std::string base64url(const std::string& text) {
  std::string out = base64_encode(text);
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (out.ends_with('=')) out.pop_back();
  return out;
}

// A token of the shape Codex reads its plan from; nobody signed it and nothing accepts it.
std::string throwaway_token() {
  json claims = {{"email", "user@example.com"},
                 {"exp", 4102444800},
                 {"https://api.openai.com/auth",
                  {{"chatgpt_plan_type", "plus"}, {"chatgpt_account_id", "acc-throwaway"}, {"chatgpt_user_id", "user-throwaway"}}}};
  return base64url(R"({"alg":"none","typ":"JWT"})") + "." + base64url(claims.dump()) + ".dGhyb3dhd2F5";
}

std::string now_utc() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

TEST(RealCodex, AnswersThroughOurToolServerResumesItsThreadAndReportsThePlanUsage) {
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "codex", *codex_program());
  const fs::path codex_home = run.home / ".codex";
  fs::create_directories(codex_home);
  const std::string token = throwaway_token();
  std::ofstream(codex_home / "auth.json")
      << json{{"OPENAI_API_KEY", nullptr},
              {"tokens", {{"id_token", token}, {"access_token", token}, {"refresh_token", "throwaway-refresh"},
                          {"account_id", "acc-throwaway"}}},
              {"last_refresh", now_utc()}}
             .dump();
  const fs::path listed = temp.path / "listed";
  fs::create_directories(listed);
  std::ofstream(listed / "보고서.txt") << "x";

  const fs::path scenario = temp.path / "api.json";
  std::ofstream(scenario) << json{{"tool", "list_dir"},
                                  {"input", {{"path", listed.string()}}},
                                  {"text", "보고서가 하나 있어요"},
                                  {"rate_limits", {{"primary", 42.4}, {"secondary", 77.5}}},
                                  {"token", token}}
                                     .dump();
  ASSERT_NO_FATAL_FAILURE(run.start_api("fake_responses_api.py", scenario));
  const std::string base = "http://127.0.0.1:" + run.port;
  std::ofstream(codex_home / "config.toml") << "model = \"gpt-5-codex\"\n"
                                               "model_provider = \"loopback\"\n"
                                               "chatgpt_base_url = \"" << base << "/backend-api/\"\n"
                                               "check_for_update_on_startup = false\n"
                                               "[model_providers.loopback]\n"
                                               "name = \"loopback\"\n"
                                               "base_url = \"" << base << "/v1\"\n"
                                               "wire_api = \"responses\"\n"
                                               "requires_openai_auth = true\n";

  // The agent inherits the app's environment, as in production.
  ::setenv("HOME", run.home.c_str(), 1);
  ::setenv("CODEX_HOME", codex_home.c_str(), 1);
  ::unsetenv("OPENAI_API_KEY");
  ::unsetenv("CODEX_API_KEY");

  run.start_runtime("c0dec0de");
  auto& state = run.state;
  state->settings.keys = std::make_shared<testing::memory_secret>();
  ASSERT_TRUE(save_provider(*state, Provider::chatgpt));

  // The probe's own deadline is tested with the fake agent; here only the answer it reads matters.
  probe_codex_status(state->codex_status, process_env, 60s);
  ASSERT_EQ(state->codex_status.copy(), (CliStatus{CliState::plan, run.home / ".local" / "bin" / "codex"}));

  ASSERT_NO_FATAL_FAILURE(run.ask("이 폴더에 뭐가 있어?"));

  auto events = run.sink.agent_events();
  auto texts = run.sink.agent_event_texts();
  ASSERT_EQ(events.size(), 5u) << json(texts).dump();
  EXPECT_EQ(events[0]["t"], "tool_start");
  EXPECT_TRUE(events[0]["code"].get<std::string>().starts_with("list_dir")) << events[0].dump();
  EXPECT_EQ(texts[1], R"({"t":"tool_end","id":")" + events[0]["id"].get<std::string>() + R"(","ok":true})");
  EXPECT_EQ(texts[2], R"({"t":"text","delta":"보고서가 하나 있어요"})");
  // The plan's usage as Codex wrote it into its session log from the answer's headers.
  EXPECT_EQ(texts[3], R"({"t":"usage","status":{"kind":"plan","pct":78.0}})");
  EXPECT_EQ(texts[4], R"({"t":"done"})");

  // The second question resumes the thread: Codex sends the whole conversation again.
  ASSERT_NO_FATAL_FAILURE(run.ask("고마워"));
  texts = run.sink.agent_event_texts();
  ASSERT_EQ(texts.size(), 8u) << json(texts).dump();
  EXPECT_EQ(texts[5], R"({"t":"text","delta":"보고서가 하나 있어요"})");
  EXPECT_EQ(texts[7], R"({"t":"done"})");

  std::vector<std::string> requests;
  std::ifstream log(scenario.string() + ".log");
  for (std::string line; std::getline(log, line);) {
    json entry = json::parse(line);
    if (entry["method"] == "POST" && entry["path"].get<std::string>().ends_with("/responses")) {
      EXPECT_TRUE(entry["authorization"].get<bool>()) << "the signed-in plan's token goes with each request";
      requests.push_back(entry["body"].dump());
    }
  }
  ASSERT_EQ(requests.size(), 3u);
  // Our tool was offered, and its result, made in this process, reached the model.
  EXPECT_NE(requests[0].find("list_dir"), std::string::npos);
  EXPECT_NE(requests[1].find("function_call_output"), std::string::npos);
  EXPECT_NE(requests[1].find("보고서.txt"), std::string::npos);
  EXPECT_NE(requests[2].find("이 폴더에 뭐가 있어?"), std::string::npos);
  EXPECT_NE(requests[2].find("고마워"), std::string::npos);
  // Codex's own shell was not offered.
  for (const char* shell : {R"("name":"shell")", R"("name":"exec_command")"})
    EXPECT_EQ(requests[0].find(shell), std::string::npos) << shell;

  run.finish();
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  if (!corvane::codex_program()) {
    std::puts("skipped: the Codex CLI is not installed (scripts/install runs npm ci in tests/agent/codex_cli)");
    return 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
