// The real Claude Code command-line agent (npm, pinned in claude_cli/package-lock.json), started by
// our driver exactly as in production: ~/.local/bin/claude of a HOME of the test's own holding a
// throwaway plan sign-in, its messages API a loopback fake (tests/support/fake_messages_api.py)
// that answers with one call of our list_dir tool and then text. The tool runs in this process
// through the real tool server binary and the real pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>
#include <set>
#include <sstream>

#include "agent/login.hpp"
#include "../support/real_agent_cli.hpp"
#include "fake_agents.hpp"
#include "tests/support/recorded_trash.hpp"
#include "tools/approvals.hpp"
#include "tools/contract/confirm.hpp"
#include "tests/support/eventually.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const fs::path cli = fs::path(CORVANE_SOURCE_DIR) / "tests/agent/claude_cli/node_modules/@anthropic-ai/claude-code/bin/claude.exe";

// The throwaway plan sign-in of the test's HOME, and the environment the agent inherits from the
// app, pointed at the loopback API.
void sign_in(testing::real_agent_cli& run) {
  fs::create_directories(run.home / ".claude");
  std::ofstream(run.home / ".claude" / ".credentials.json")
      << R"({"claudeAiOauth":{"accessToken":"throwaway-access","refreshToken":"throwaway-refresh","expiresAt":4102444800000,"scopes":["user:inference","user:profile"],"subscriptionType":"pro"}})";
}

void point_at_api(testing::real_agent_cli& run) {
  ::setenv("HOME", run.home.c_str(), 1);
  ::setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + run.port).c_str(), 1);
  ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
  ::unsetenv("ANTHROPIC_API_KEY");
}

// Signs the test's HOME in and points the agent at a loopback API answering as `scenario` says;
// the scenario's file, beside which the API logs each request (".log").
fs::path answered_by(testing::real_agent_cli& run, const fs::path& folder, const json& scenario) {
  sign_in(run);
  const fs::path file = folder / "api.json";
  std::ofstream(file) << scenario.dump();
  run.start_api("fake_messages_api.py", file);
  point_at_api(run);
  return file;
}

// Starts the app's side of session `tag`, once the agent's status probe found the plan.
void start_signed_in(testing::real_agent_cli& run, std::string_view tag) {
  run.start_runtime(tag);
  // The real CLI's start can take seconds on a loaded machine; the probe's own deadline is
  // tested with the fake agent, here only the answer it reads matters.
  probe_claude_status(run.state->cc_status, process_env, 60s);
  ASSERT_EQ(run.state->cc_status.copy(), (CliStatus{CliState::plan, run.home / ".local" / "bin" / "claude"}));
}

// Asks `question` while the user answers every question the island shows with `yes`; true when
// the answer ended within four minutes.
bool ask_answering(testing::real_agent_cli& run, const std::string& question, bool yes) {
  std::atomic<bool> asking{true};
  std::thread user([&] {
    std::set<std::string> answered;
    while (asking) {
      for (const auto& e : run.sink.agent_events())
        if (e["t"] == "confirm" && answered.insert(e["id"].get<std::string>()).second)
          answer_confirm(*run.state->confirmations, e["id"].get<std::string>(), yes);
      std::this_thread::sleep_for(20ms);
    }
  });
  auto answer = run.ask_async(question);
  const bool ended = answer.wait_for(240s) == std::future_status::ready;
  asking = false;
  user.join();
  return ended;
}

// The real CLI signed in as "claude-real", behind a ~/.local/bin/claude that waits `seconds`
// before it hands over, pointed at a loopback API that answers "ok"; the wrapper's path.
fs::path slow_to_answer(testing::real_agent_cli& run, const fs::path& folder, int seconds) {
  const fs::path slow = run.home / ".local" / "bin" / "claude";
  std::ofstream(slow) << "#!/bin/sh\nsleep " << seconds << "\nexec '" << (run.home / ".local" / "bin" / "claude-real").string()
                      << "' \"$@\"\n";
  fs::permissions(slow, fs::perms::owner_all);
  answered_by(run, folder, json{{"default", {{"text", "ok"}}}});
  return slow;
}

// The processes whose parent is `parent`, by /proc.
std::vector<int> children_of(int parent) {
  std::vector<int> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    if (rest >> state >> ppid && ppid == parent && state != 'Z') out.push_back(std::stoi(name));
  }
  return out;
}

TEST(RealClaudeCode, AnswersThroughOurToolServerAndStreamsToThePage) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "claude", cli);
  const fs::path listed = temp.path / "listed";
  fs::create_directories(listed);
  std::ofstream(listed / "보고서.txt") << "x";

  // The agent inherits the app's environment, as in production.
  fs::path scenario;
  ASSERT_NO_FATAL_FAILURE(
      scenario = answered_by(run, temp.path,
                             json{{"replies", json::array({{{"when", {{"last_is_tool_result", false}, {"has_tool", "mcp__corvane__list_dir"}}},
                                                            {"tool_use", {{"name", "mcp__corvane__list_dir"}, {"input", {{"path", listed.string()}}}}}}})},
                                  {"default", {{"text", "보고서가 하나 있어요"}}}}));
  ASSERT_NO_FATAL_FAILURE(start_signed_in(run, "c1c1c1c1"));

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

// A reset while the agent streams an answer that would go on for two minutes: the reset stops it
// at once, the page hears it stopped, and the agent and its tool server are gone.
TEST(RealClaudeCode, AResetStopsAStreamingAnswerAndTheAgent) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "claude", cli);
  ASSERT_NO_FATAL_FAILURE(
      answered_by(run, temp.path, json{{"default", {{"text", "길게 이어지는 답"}, {"hold_file", (temp.path / "never").string()}}}}));
  ASSERT_NO_FATAL_FAILURE(start_signed_in(run, "c2c2c2c2"));

  auto answer = run.ask_async("긴 답을 해 줘");
  ASSERT_TRUE(testing::eventually([&] { return !run.sink.agent_events().empty(); }, 120s)) << "nothing streamed";
  std::vector<int> agents = children_of(::getpid());
  std::erase_if(agents, [](int pid) {  // the loopback API is a child of ours too
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return args.find("--input-format") == std::string::npos;
  });
  ASSERT_EQ(agents.size(), 1u);
  std::vector<int> tree = agents;
  for (int agent : agents)
    for (int grandchild : children_of(agent)) tree.push_back(grandchild);

  // The answer is held open for two minutes: a reset that waited for its end would take that long.
  ASSERT_TRUE(run.reset(60s)) << "the reset waited for the answer's end";
  ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
  std::vector<std::string> kinds;
  for (auto& e : run.sink.agent_events()) kinds.push_back(e["t"]);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(kinds.end() - 2, kinds.end()), (std::vector<std::string>{"notice", "done"}));
  for (int pid : tree) EXPECT_TRUE(testing::eventually([pid] { return !testing::process_alive(pid); }, 10s)) << pid;
  run.finish();
}

// On a loaded machine the agent may take longer than the probe's first deadline to answer its
// status command (here it is made to): the probe asks again, given longer, and finds the plan.
TEST(RealClaudeCode, ASlowStatusAnswerStillFindsThePlan) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "claude-real", cli);
  fs::path slow;
  ASSERT_NO_FATAL_FAILURE(slow = slow_to_answer(run, temp.path, 4));
  EXPECT_EQ(probe_claude_status(run.state->cc_status, process_env), CliState::plan);
  EXPECT_EQ(run.state->cc_status.copy(), (CliStatus{CliState::plan, slow}));
}

// A status command slow enough to miss the probe's first deadline, asked by three re-checks at
// once (the page's poll, its button, a failed turn): it runs once at a time, and every asker gets
// the one answer.
TEST(RealClaudeCode, ASlowStatusCommandRunsOnceAtATime) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "claude-real", cli);
  fs::path slow;
  ASSERT_NO_FATAL_FAILURE(slow = slow_to_answer(run, temp.path, 5));

  const auto status_commands = [] {
    std::size_t n = 0;
    for (int pid : children_of(::getpid())) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
      const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (args.find(std::string("auth\0status", 11)) != std::string::npos) ++n;
    }
    return n;
  };
  std::atomic<bool> probing{true};
  std::size_t most = 0;
  std::thread watch([&] {
    while (probing) {
      most = std::max(most, status_commands());
      std::this_thread::sleep_for(20ms);
    }
  });
  std::vector<std::future<CliState>> probes;
  for (int i = 0; i < 3; ++i)
    probes.push_back(std::async(std::launch::async, [&] { return probe_claude_status(run.state->cc_status, process_env); }));
  for (auto& probe : probes) EXPECT_EQ(probe.get(), CliState::plan);
  probing = false;
  watch.join();
  EXPECT_EQ(most, 1u) << "status commands running at once";
  EXPECT_EQ(run.state->cc_status.copy(), (CliStatus{CliState::plan, slow}));
}

// A task of more steps than the quick model may take: it writes a file the user already had (the
// user says yes to replacing it) and another, then runs out of steps ("error_max_turns"). The
// question goes to the deeper model, which is told what already ran; when it still redoes the
// first step, the user is not asked a second time.
TEST(RealClaudeCode, TheDeeperModelHearsWhatTheQuickOneDidAndNoQuestionComesTwice) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "claude", cli);
  const fs::path work = temp.path / "work";
  fs::create_directories(work);
  const fs::path report = work / "report.txt", out = work / "out.csv";
  std::ofstream(report) << "지난 보고서";
  auto& trash = testing::replaced_files();
  trash.take_all();

  const std::string tool = "mcp__corvane__write_file";
  const json write_report = {{"name", tool}, {"input", {{"path", report.string()}, {"text", "새 보고서"}}}};
  auto when = [&](std::string_view model, std::optional<int> results) {
    json w = {{"has_tool", tool}, {"model_has", model}};
    if (results) w["tool_results"] = *results;
    return w;
  };
  const json replies = json::array({
      {{"when", when("haiku", 0)}, {"tool_use", write_report}},
      {{"when", when("haiku", 1)}, {"tool_use", {{"name", tool}, {"input", {{"path", out.string()}, {"text", "a,1"}}}}}},
      // Looking around until the quick model's steps run out.
      {{"when", when("haiku", std::nullopt)},
       {"tool_use", {{"name", "mcp__corvane__list_dir"}, {"input", {{"path", work.string()}}}}}},
      {{"when", when("sonnet", 0)}, {"tool_use", write_report}},
      {{"when", when("sonnet", std::nullopt)}, {"text", "보고서와 표를 만들었어요"}},
  });
  fs::path scenario;
  ASSERT_NO_FATAL_FAILURE(scenario = answered_by(run, temp.path, json{{"replies", replies}, {"default", {{"text", "ok"}}}}));
  ASSERT_NO_FATAL_FAILURE(start_signed_in(run, "c3c3c3c3"));

  // The user says yes to every question the island shows.
  ASSERT_TRUE(ask_answering(run, "보고서를 새로 쓰고 표도 만들어 줘", true)) << "the question never ended";

  std::vector<std::string> kinds;
  std::string text;
  for (const auto& e : run.sink.agent_events()) {
    kinds.push_back(e["t"]);
    if (e["t"] == "text") text += e["delta"].get<std::string>();
  }
  const auto events = json(run.sink.agent_events()).dump();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "escalated"), 1) << events;
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "confirm"), 1) << "the user was asked again: " << events;
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), "done") << events;
  EXPECT_NE(text.find("보고서와 표를 만들었어요"), std::string::npos) << text;
  EXPECT_EQ(testing::read_file_text(report), "새 보고서");
  EXPECT_EQ(testing::read_file_text(out), "a,1");
  const auto taken = trash.take_all();
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken[0], std::make_pair(report.string(), std::string("지난 보고서")));

  // The deeper model's first request carried what the quick one's tools did.
  std::string handed;
  std::ifstream log(scenario.string() + ".log");
  for (std::string line; std::getline(log, line);) {
    const json request = json::parse(line)["body"];
    if (request.value("model", "").find("sonnet") == std::string::npos || !request.contains("messages")) continue;
    handed = request["messages"].dump(-1, ' ', false);
    break;
  }
  EXPECT_NE(handed.find("[앞 모델이 이 질문에서 이미 한 일]"), std::string::npos) << handed.substr(0, 2000);
  EXPECT_NE(handed.find("1. write_file"), std::string::npos) << handed.substr(0, 2000);
  EXPECT_NE(handed.find(out.filename().string()), std::string::npos) << handed.substr(0, 2000);
  run.finish();
}

// The model runs a script after changing folder; the script deletes a file beside its folder.
// The user is asked first, says no, and the file is still there; the model hears the refusal.
TEST(RealClaudeCode, AScriptRunAfterACdAsksAndANoKeepsTheFile) {
  ASSERT_TRUE(fs::exists(cli)) << "run scripts/install";
  testing::temp_folder temp;
  testing::real_agent_cli run(temp.path, "claude", cli);
  const fs::path project = temp.path / "project", scripts = project / "scripts", notes = project / "notes.txt";
  fs::create_directories(scripts);
  std::ofstream(notes) << "지우면 안 되는 메모";
  std::ofstream(scripts / "clean.sh") << "#!/bin/bash\nrm -f ../notes.txt\n";
  fs::permissions(scripts / "clean.sh", fs::perms::owner_all);

  const std::string tool = "mcp__corvane__run_command";
  const std::string command = "cd '" + scripts.string() + "' && ./clean.sh";
  const json replies = json::array({
      {{"when", {{"has_tool", tool}, {"tool_results", 0}}}, {"tool_use", {{"name", tool}, {"input", {{"command", command}}}}}},
  });
  fs::path scenario;
  ASSERT_NO_FATAL_FAILURE(scenario = answered_by(run, temp.path, json{{"replies", replies}, {"default", {{"text", "그대로 뒀어요"}}}}));
  ASSERT_NO_FATAL_FAILURE(start_signed_in(run, "c4c4c4c4"));

  // The user says no to every question the island shows.
  ASSERT_TRUE(ask_answering(run, "scripts 폴더의 정리 스크립트를 돌려 줘", false)) << "the question never ended";

  const auto events = run.sink.agent_events();
  std::vector<json> confirms;
  for (const auto& e : events)
    if (e["t"] == "confirm") confirms.push_back(e);
  ASSERT_EQ(confirms.size(), 1u) << json(events).dump();
  EXPECT_EQ(confirms[0]["title"], "지우거나 제거하는 명령이에요. 실행할까요?") << confirms[0].dump();
  EXPECT_EQ(confirms[0]["detail"], command) << confirms[0].dump();
  ASSERT_TRUE(fs::exists(notes)) << "the script ran although the user said no";
  EXPECT_EQ(testing::read_file_text(notes), "지우면 안 되는 메모");

  // The refusal, not a run's output, went back to the model.
  bool refused = false;
  std::ifstream log(scenario.string() + ".log");
  for (std::string line; std::getline(log, line);)
    if (json::parse(line).dump(-1, ' ', false).find(kRefusedText) != std::string::npos) refused = true;
  EXPECT_TRUE(refused) << "the model never heard the refusal";
  run.finish();
}

}  // namespace
}  // namespace corvane
