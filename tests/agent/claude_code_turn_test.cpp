// Questions through the real turn pipeline and Claude Code driver, answered by the fake agent
// started as the real child (its wrapper at ~/.local/bin/claude of a HOME of the test's own).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <future>
#include <random>
#include <thread>

#include "agent/provider.hpp"
#include "agent/reset.hpp"
#include "agent/sign_in.hpp"
#include "agent/turn.hpp"
#include "base/lang.hpp"
#include "agent/api/client.hpp"
#include "fake_agents.hpp"
#include "fake_messages_api.hpp"
#include "memory_secret.hpp"
#include "tools/contract/tool_call.hpp"
#include "../support/agent_runtime.hpp"
#include "tests/support/eventually.hpp"
#include "../tools/support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::eventually;

std::string key() { return "sk-ant-" + std::string(40, 'k'); }

class ClaudeCodeTurns : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  testing::fake_home home{temp.path};
  testing::recording_sink sink;
  std::shared_ptr<testing::memory_secret> keys = std::make_shared<testing::memory_secret>();
  std::shared_ptr<AgentState> state = std::make_shared<AgentState>();
  testing::agent_runtime rt;

  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // as the app: a dead child's pipe is an error, not a signal
    state->pipe_name = "corvane-tools-1-0000abcd";
    state->settings.data_dir = temp.path / "data";
    state->settings.keys = keys;
    state->settings.env = home.env();
    state->settings.tool_server = "/opt/corvane/corvane";
    state->cc_status.set({CliState::plan, home.claude()});
    rt.start();
  }
  void TearDown() override {
    // The session's child goes before the runtime stops.
    std::promise<void> gone;
    asio::co_spawn(rt.io, reset_session(state), [&](std::exception_ptr) { gone.set_value(); });
    gone.get_future().wait_for(10s);
    rt.stop();
    ui_english = false;
  }

  void scenario(json replies) { home.install_claude({{"replies", std::move(replies)}}); }

  std::future<std::expected<void, std::string>> ask(std::string text) {
    AskRequest request;
    request.text = std::move(text);
    return rt.ask(&sink, state, std::move(request));
  }
  std::expected<void, std::string> ask_and_wait(std::string text) {
    auto f = ask(std::move(text));
    EXPECT_EQ(f.wait_for(20s), std::future_status::ready);
    return f.get();
  }
  std::vector<std::string> kinds() { return sink.kinds(); }
  void child_dies_mid_turn(bool key_stored, const std::vector<std::string>& last);
  void resident_child_dies_on_question(const json& later, std::size_t children, const std::string& last);
  // The fake's log entries of messages read, in order.
  std::vector<json> messages() {
    std::vector<json> out;
    for (auto& e : home.log())
      if (e.contains("input")) out.push_back(e);
    return out;
  }
  std::vector<json> starts() {
    std::vector<json> out;
    for (auto& e : home.log())
      if (e.contains("args")) out.push_back(e);
    return out;
  }
  static std::string sent_text(const json& message) { return message["input"]["message"]["content"].back()["text"]; }
  static std::string arg(const json& start, std::string_view name) {
    const auto& args = start["args"];
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == name) return args[i + 1];
    return {};
  }
};

TEST_F(ClaudeCodeTurns, APlainAnswerStreamsAsTextAndEndsWithUsageAndDone) {
  scenario({json::array({{{"rate", {{"rateLimitType", "five_hour"}, {"status", "allowed"}, {"utilization", 0.25}}}},
                         {{"text", "안"}},
                         {{"line", "this line is no JSON"}},
                         {{"text", "녕"}},
                         {{"text", "sub"}, {"parent", "toolu_1"}},
                         {{"result", "안녕"}}})});
  ASSERT_TRUE(ask_and_wait("인사해 줘"));
  EXPECT_EQ(sink.agent_event_texts(),
            (std::vector<std::string>{R"({"t":"text","delta":"안"})", R"({"t":"text","delta":"녕"})",
                                      R"({"t":"usage","status":{"kind":"plan","pct":25.0,"level":"ok"}})",
                                      R"({"t":"done"})"}));
  ASSERT_EQ(starts().size(), 1u);
  const json start = starts()[0];
  const fs::path cc = temp.path / "data" / "cc";
  EXPECT_EQ(arg(start, "--model"), "haiku");
  EXPECT_EQ(arg(start, "--max-turns"), "8");
  EXPECT_EQ(arg(start, "--mcp-config"), (cc / "mcp.json").string());
  EXPECT_EQ(arg(start, "--system-prompt-file"), (cc / "prompt.md").string());
  EXPECT_EQ(testing::read_file_text(cc / "mcp.json"),
            R"({"mcpServers":{"corvane":{"args":["--mcp","corvane-tools-1-0000abcd"],"command":"/opt/corvane/corvane","type":"stdio"}}})");
  struct stat st {};
  ASSERT_EQ(::stat(cc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the prompt and tool entry are the user's alone
  const std::string text = sent_text(messages()[0]);
  EXPECT_TRUE(text.starts_with("지금: ")) << text;
  EXPECT_TRUE(text.ends_with("\n답 언어: 한국어 (사용자가 다른 언어로 물으면 그 언어로)\n\n인사해 줘")) << text;

  // The next question goes to the same resident child.
  ASSERT_TRUE(ask_and_wait("또"));
  EXPECT_EQ(starts().size(), 1u);
  EXPECT_EQ(messages()[1]["pid"], start["pid"]);
}

TEST_F(ClaudeCodeTurns, AnEscalationRestartsOnTheDeeperModelWithThePastTurns) {
  scenario({json::array({{{"text", "첫"}}, {{"result", "첫 답"}}}),
            json::array({{{"text", "대충"}}, {{"tool_use", "mcp__corvane__escalate"}}, {{"sleep_ms", 100}}, {{"result", "never"}}}),
            json::array({{{"text", "깊게"}}, {{"result", "깊은 답"}}})});
  ASSERT_TRUE(ask_and_wait("첫 질문"));
  ASSERT_TRUE(ask_and_wait("둘째 질문"));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"text", "usage", "done", "text", "escalated", "text", "usage", "done"}));
  auto s = starts();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(arg(s[1], "--model"), "sonnet");
  EXPECT_EQ(arg(s[1], "--max-turns"), "60");
  EXPECT_FALSE(testing::process_alive(s[0]["pid"].get<int>()));
  auto m = messages();
  ASSERT_EQ(m.size(), 3u);
  const std::string replayed = sent_text(m[2]);
  EXPECT_TRUE(replayed.starts_with("앞선 대화 (참고만):\n[질문] 첫 질문\n[답] 첫 답\n\n지금 질문: 지금: ")) << replayed;
  EXPECT_TRUE(replayed.ends_with(sent_text(m[1]))) << replayed;

  // Later questions start on the deeper model at once.
  ASSERT_TRUE(ask_and_wait("셋째"));
  EXPECT_EQ(starts().size(), 2u);
}

// The session keeps the turns a deeper model is told of, not every answer since the app started.
TEST_F(ClaudeCodeTurns, ManyAnswersKeepOnlyTheTurnsTheDeeperModelIsToldOf) {
  json replies = json::array();
  for (int i = 1; i <= 6; ++i)
    replies.push_back(json::array({{{"result", "답" + std::to_string(i)}}}));
  replies.push_back(json::array({{{"tool_use", "mcp__corvane__escalate"}}, {{"sleep_ms", 100}}, {{"result", "never"}}}));
  replies.push_back(json::array({{{"result", "깊은 답"}}}));
  scenario(std::move(replies));
  for (int i = 1; i <= 6; ++i) ASSERT_TRUE(ask_and_wait("질문" + std::to_string(i)));
  auto kept = asio::co_spawn(
      rt.io,
      [this]() -> asio::awaitable<std::vector<std::string>> {
        auto session = co_await state->cc.lock();
        std::vector<std::string> questions;
        for (const auto& turn : session->turns) questions.push_back(turn.question);
        co_return questions;
      },
      asio::use_future);
  ASSERT_EQ(kept.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(kept.get(), (std::vector<std::string>{"질문3", "질문4", "질문5", "질문6"}));

  ASSERT_TRUE(ask_and_wait("질문7"));
  auto m = messages();
  ASSERT_EQ(m.size(), 8u);
  EXPECT_TRUE(sent_text(m[7]).starts_with("앞선 대화 (참고만):\n[질문] 질문3\n[답] 답3\n[질문] 질문4\n[답] 답4\n"
                                          "[질문] 질문5\n[답] 답5\n[질문] 질문6\n[답] 답6\n\n지금 질문: "))
      << sent_text(m[7]);
}

TEST_F(ClaudeCodeTurns, RunningOutOfStepsOnTheQuickModelEscalatesAndOnTheDeepOneStops) {
  scenario({json::array({{{"result", "x"}, {"subtype", "error_max_turns"}, {"is_error", true}}}),
            json::array({{{"text", "부분"}}, {{"result", "부분"}, {"subtype", "error_max_turns"}, {"is_error", true}}})});
  ASSERT_TRUE(ask_and_wait("긴 일"));
  EXPECT_EQ(sink.agent_event_texts()[0], R"({"t":"escalated"})");
  EXPECT_EQ(sink.agent_event_texts()[2],
            R"({"t":"text","delta":"\n\n단계가 너무 많아서 여기서 멈췄어요. 나눠서 다시 물어봐 주세요."})");
  EXPECT_EQ(kinds().back(), "done");
}

TEST_F(ClaudeCodeTurns, AnEmptyQuickAnswerWithoutToolsIsRedoneOnTheDeeperModel) {
  scenario({json::array({{{"result", "  \n"}}}), json::array({{{"result", " "}}})});
  ASSERT_TRUE(ask_and_wait("?"));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"escalated", "usage", "done"}));
}

// A data folder that cannot hold the agent's work folder is said as such, naming the folder; it is
// no plan problem. (As root no mode bars writing: the file standing in the way shows it there.)
TEST_F(ClaudeCodeTurns, AnUnwritableDataFolderIsNamedInTheUsersLanguage) {
  ui_english = false;
  scenario({json::array({{{"result", "never"}}})});
  struct row {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* reason;
  };
  const row rows[] = {
      {"file where the folder goes", [](const fs::path& data) { std::ofstream(data) << "x"; }, "폴더 자리에 파일이 있어요"},
      {"read-only folder", [](const fs::path& data) { fs::create_directories(data), fs::permissions(data, fs::perms(0500)); },
       "쓰기 권한이 없어요"},
  };
  for (const auto& r : rows) {
    if (std::string_view(r.reason) == "쓰기 권한이 없어요" && ::geteuid() == 0) continue;
    const fs::path data = temp.path / r.name;
    state->settings.data_dir = data;
    r.spoil(data);
    sink.clear();
    ASSERT_TRUE(ask_and_wait("질문")) << r.name;
    EXPECT_EQ(sink.agent_event_texts(),
              std::vector<std::string>{R"({"t":"error","kind":"other","text":)" +
                                       json("작업 폴더에 쓸 수 없어서 시작하지 못했어요: " + (data / "cc").string() + " (" +
                                            r.reason + ")")
                                           .dump() +
                                       "}"})
        << r.name;
    EXPECT_TRUE(starts().empty()) << r.name;
    std::error_code ignored;
    fs::permissions(data, fs::perms(0700), ignored);
  }
}

// Each case in a fixture of its own: the death makes the driver look at the sign-in again on a
// thread of its own, and a look that ends before a next question would send it straight to the
// key.
void ClaudeCodeTurns::child_dies_mid_turn(bool key_stored, const std::vector<std::string>& last) {
  // The fallback's messages API is a loopback one.
  testing::fake_messages_api api;
  api.stream(testing::sse_script::text({"키로 답했어요"}));
  state->settings.api_client = std::make_shared<api::messages_client>(api::client_options{api.base_url(), 2s, 20s});
  if (key_stored) keys->value = key();
  scenario({json::array({{{"text", "반쯤"}}, {{"crash", true}}})});
  ASSERT_TRUE(ask_and_wait("질문"));
  auto texts = sink.agent_event_texts();
  ASSERT_GE(texts.size(), last.size()) << ::testing::PrintToString(texts);
  EXPECT_EQ(std::vector<std::string>(texts.end() - last.size(), texts.end()), last);
  EXPECT_EQ(api.requests().size(), key_stored ? 1u : 0u);
}

TEST_F(ClaudeCodeTurns, AChildThatDiesMidTurnEndsTheTurnWithoutAKey) {
  child_dies_mid_turn(false, {R"({"t":"text","delta":"반쯤"})",
                              R"({"t":"error","kind":"other","text":"요금제 연결이 안 돼요: Claude Code가 갑자기 꺼졌어요"})"});
}

TEST_F(ClaudeCodeTurns, AChildThatDiesMidTurnFallsBackToTheKey) {
  child_dies_mid_turn(true, {R"({"t":"notice","text":"요금제 연결이 안 돼서 API 키로 이어서 답할게요"})",
                             R"({"t":"text","delta":"키로 답했어요"})", R"({"t":"usage","status":{"kind":"api","krw":0.0049}})",
                             R"({"t":"done"})"});
}

// The child killed at random points of a turn (before it reads the question, mid-stream, around
// its result): each turn still ends with one final event, error or done, busy clears, and the
// next question is answered by a new child.
TEST_F(ClaudeCodeTurns, AChildKilledAtAnyPointOfATurnEndsItAndTheNextQuestionWorks) {
  const json slow = json::array({{{"text", "a"}}, {{"sleep_ms", 40}}, {{"text", "b"}}, {{"sleep_ms", 40}},
                                 {{"text", "c"}}, {{"sleep_ms", 40}}, {{"result", "abc"}}});
  constexpr int kTurns = 12;
  // A death makes the driver look at the sign-in again; the fake stays signed in.
  const std::string signed_in = json{{"loggedIn", true}, {"authMethod", "claude.ai"}}.dump();
  home.install_claude({{"auth", signed_in}, {"replies", json::array({slow, slow, slow, slow, slow, slow, slow, slow, slow, slow, slow, slow})}});
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 200);
  for (int turn = 0; turn < kTurns; ++turn) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", turn " << turn);
    const std::size_t events_before = sink.agent_events().size();
    const std::size_t starts_before = starts().size();
    auto running = ask("질문 " + std::to_string(turn));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    // The child of this turn: the resident one, or the one it is starting.
    int pid = 0;
    eventually([&] {
      auto s = starts();
      if (!s.empty() && (s.size() > starts_before || testing::process_alive(s.back()["pid"].get<int>())))
        pid = s.back()["pid"].get<int>();
      return pid != 0 || running.wait_for(0s) == std::future_status::ready;
    });
    if (pid != 0) ::kill(pid, SIGKILL);
    ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(running.get());
    EXPECT_FALSE(state->busy);
    auto events = sink.agent_events();
    std::vector<std::string> ends;
    for (std::size_t i = events_before; i < events.size(); ++i)
      if (events[i]["t"] == "error" || events[i]["t"] == "done") ends.push_back(events[i]["t"]);
    ASSERT_EQ(ends.size(), 1u) << "a turn ends with one final event";
    EXPECT_TRUE(events.back()["t"] == "error" || events.back()["t"] == "done") << events.back();
  }
  // The sign-in probes started by the deaths have all answered "signed in" by now.
  ASSERT_TRUE(eventually([&] { return state->cc_status.copy().state == CliState::plan; }));
  const std::size_t starts_before = starts().size();
  ASSERT_TRUE(ask_and_wait("다음 질문"));
  EXPECT_EQ(sink.agent_event_texts().back(), R"({"t":"done"})");
  EXPECT_EQ(starts().size(), starts_before + 1) << "the next question has a child of its own";
  EXPECT_FALSE(state->busy);
}

TEST_F(ClaudeCodeTurns, APlanLimitSendsUsageAtItsLimitThenTheLimitError) {
  scenario({json::array({{{"rate", {{"rateLimitType", "five_hour"}, {"status", "rejected"}, {"utilization", 1.0}, {"resetsAt", 4102444800}}}},
                         {{"result", "5-hour limit reached"}, {"subtype", "error"}, {"is_error", true}}})});
  ASSERT_TRUE(ask_and_wait("질문"));
  EXPECT_EQ(sink.agent_event_texts(),
            (std::vector<std::string>{
                R"({"t":"usage","status":{"kind":"plan","pct":100.0,"level":"out","resetsAt":4102444800}})",
                R"({"t":"error","kind":"limit","text":"요금제 한도를 다 썼어요. 잠시 뒤 다시 물어봐 주세요."})"}));
}

// The resident child died between two questions (killed from outside): the next question starts
// a new one instead of failing as a lost plan.
TEST_F(ClaudeCodeTurns, AResidentChildThatDiedBetweenQuestionsIsReplaced) {
  scenario(json::array());
  ASSERT_TRUE(ask_and_wait("하나"));
  const int pid = starts()[0]["pid"].get<int>();
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(eventually([&] { return !testing::process_alive(pid); }));
  ASSERT_TRUE(ask_and_wait("둘"));
  EXPECT_EQ(sink.agent_event_texts().back(), R"({"t":"done"})");
  EXPECT_EQ(starts().size(), 2u);
}

// The resident child dies as the question reaches it, its end not yet seen: having written
// nothing back it ran no tool, so a new child gets the question once; one that dies again, or
// that had begun to answer, ends the turn as before. Each case in a fixture of its own, as above.
void ClaudeCodeTurns::resident_child_dies_on_question(const json& later, std::size_t children, const std::string& last) {
  json replies = json::array({json::array({{{"result", "첫"}}})});
  for (const auto& r : later) replies.push_back(r);
  scenario(replies);
  ASSERT_TRUE(ask_and_wait("하나"));
  ASSERT_TRUE(ask_and_wait("둘"));
  EXPECT_EQ(starts().size(), children);
  EXPECT_EQ(sink.agent_event_texts().back(), last);
  EXPECT_FALSE(state->busy);
}

const json dies_at_once = json::array({{{"crash", true}}});
const std::string quit_error = R"({"t":"error","kind":"other","text":"요금제 연결이 안 돼요: Claude Code가 갑자기 꺼졌어요"})";

TEST_F(ClaudeCodeTurns, AResidentChildThatDiesOnTheQuestionWithoutAWordIsReplaced) {
  resident_child_dies_on_question(json::array({dies_at_once, json::array({{{"text", "새로"}}, {{"result", "새로"}}})}), 2,
                                  R"({"t":"done"})");
}

TEST_F(ClaudeCodeTurns, AReplacedChildThatDiesTooEndsTheTurn) {
  resident_child_dies_on_question(json::array({dies_at_once, dies_at_once}), 2, quit_error);
}

TEST_F(ClaudeCodeTurns, AResidentChildThatHadBegunToAnswerIsNotAskedAgain) {
  resident_child_dies_on_question(json::array({json::array({{{"text", "반"}}, {{"crash", true}}})}), 1, quit_error);
}

TEST_F(ClaudeCodeTurns, ASecondQuestionDuringATurnIsRefusedAtOnce) {
  scenario({json::array({{{"text", "a"}}, {{"sleep_ms", 1000}}, {{"result", "a"}}})});
  auto first = ask("하나");
  ASSERT_TRUE(eventually([&] { return !kinds().empty(); }));
  auto second = ask("둘");
  ASSERT_EQ(second.wait_for(500ms), std::future_status::ready);
  EXPECT_EQ(second.get().error(), "아직 앞의 질문에 답하는 중이에요");
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"text", "usage", "done"}));
  EXPECT_TRUE(ask_and_wait("셋"));
}

// A reset stops the running answer at once, whatever the agent is doing (this one would hold the
// answer open for two minutes): the page hears it stopped, the child is gone, and the reset's
// reply comes after the stopped turn's last event.
TEST_F(ClaudeCodeTurns, AResetDuringATurnAnswersQuestionsNoAndStopsTheAnswerAtOnce) {
  scenario({json::array({{{"text", "a"}}, {{"wait_file", (temp.path / "never").string()}}, {{"result", "a"}}})});
  auto turn = ask("하나");
  ASSERT_TRUE(eventually([&] { return !kinds().empty(); }));
  auto channel = std::make_shared<confirm_channel>(rt.io.get_executor(), 1);
  register_pending_confirm(*state->confirmations, "cc-9", confirm_sender(channel));
  std::atomic<bool> reset_done{false};
  std::vector<std::string> kinds_at_reply;
  asio::co_spawn(rt.io, reset_session(state), [&](std::exception_ptr) {
    kinds_at_reply = kinds();
    reset_done = true;
  });

  std::optional<bool> answer;
  ASSERT_TRUE(eventually([&] { return channel->try_receive([&](asio::error_code, bool ok) { answer = ok; }); }, 5s));
  EXPECT_EQ(answer, false);
  ASSERT_TRUE(eventually([&] { return reset_done.load(); }, 20s)) << "the reset waited for the answer's end";
  ASSERT_EQ(turn.wait_for(20s), std::future_status::ready);
  const std::vector<std::string> stopped{"text", "notice", "done"};
  EXPECT_EQ(kinds(), stopped);
  EXPECT_EQ(kinds_at_reply, stopped);
  EXPECT_EQ(sink.agent_events()[1]["text"], "답을 멈췄어요");
  EXPECT_TRUE(eventually([&] { return !testing::process_alive(starts()[0]["pid"].get<int>()); }));

  // The next question starts a new child without the forgotten turn.
  ASSERT_TRUE(ask_and_wait("둘"));
  EXPECT_EQ(starts().size(), 2u);
  EXPECT_TRUE(sent_text(messages().back()).starts_with("지금: "));
}

// An agent that writes nothing for the limit is taken for hung, unless the user is being asked.
TEST_F(ClaudeCodeTurns, AnAgentThatGoesQuietEndsItsTurnButNotWhileTheUserIsAsked) {
  state->settings.quiet_limit = 300ms;
  scenario({json::array({{{"text", "a"}}, {{"wait_file", (temp.path / "never").string()}}, {{"result", "a"}}})});
  // A confirmation waits from before the question: the quiet never counts while it does.
  auto channel = std::make_shared<confirm_channel>(rt.io.get_executor(), 1);
  register_pending_confirm(*state->confirmations, "cc-1", confirm_sender(channel));
  auto turn = ask("하나");
  ASSERT_TRUE(eventually([&] { return !kinds().empty(); }));
  ASSERT_TRUE(eventually([&] { return !starts().empty(); }));
  const int pid = starts()[0]["pid"].get<int>();
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(testing::process_alive(pid)) << "ended while the user was being asked";
  EXPECT_EQ(turn.wait_for(0s), std::future_status::timeout);

  cancel_confirmations(*state->confirmations);
  ASSERT_EQ(turn.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(sink.agent_event_texts().back(),
            R"({"t":"error","kind":"other","text":"Claude Code가 한참 동안 답이 없어서 멈췄어요. 다시 물어봐 주세요."})");
  EXPECT_TRUE(eventually([&] { return !testing::process_alive(pid); }));
  EXPECT_FALSE(state->busy);
}

// The idle task sleeps for the wait and ends a child unused for the limit. The wait must outlast
// the limit: the other way round no task ever finds the child unused long enough, and a child
// left after the last question would run for ever. The test's wait and limit differ, so a task
// that slept for the limit and checked the wait would leave the child here too.
TEST_F(ClaudeCodeTurns, TheIdleStopEndsAChildOnlyWhenItWasNotUsedInTime) {
  const agent_settings app;
  EXPECT_EQ(app.idle_limit, 90s);
  EXPECT_GT(app.idle_wait, app.idle_limit);
  state->settings.idle_wait = 1200ms;
  state->settings.idle_limit = 800ms;
  scenario(json::array());
  ASSERT_TRUE(ask_and_wait("하나"));  // its idle task looks at 1200 ms
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(ask_and_wait("둘"));  // used at 500 ms or later: the first task finds it unused for at most 700 ms
  const int pid = starts()[0]["pid"].get<int>();
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(testing::process_alive(pid));
  EXPECT_TRUE(eventually([&] { return !testing::process_alive(pid); }, 5s));  // the second task ends it
  ASSERT_TRUE(ask_and_wait("셋"));
  EXPECT_EQ(starts().size(), 2u);
}

// A question asked while a sign-in check still waits on a slow agent, as at start-up: the user
// hears at once that it waits, and it goes when the check finds the plan, or is told why not.
TEST_F(ClaudeCodeTurns, AQuestionDuringASlowSignInCheckWaitsForIt) {
  struct row {
    const char* name;
    bool english;
    const char* auth;
    const char* notice;
    std::string last;  // the last event
  };
  const row rows[] = {
      {"plan found", false, R"({"authMethod":"claude.ai"})", "로그인 확인이 끝나면 보낼게요", R"({"t":"done"})"},
      {"signed out, in English", true, R"({"authMethod":"none"})", "I'll send it once the sign-in check is done",
       R"({"t":"error","kind":"nolink","text":"Connect an AI first"})"},
  };
  const fs::path gate = temp.path / "gate";
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ui_english = r.english;
    fs::remove(gate);
    sink.clear();
    const std::size_t sent = messages().size();
    state->cc_status.set({CliState::missing, std::nullopt});  // what the app holds before its first check ends
    home.install_claude({{"auth", r.auth}, {"auth_wait_file", gate.string()}});
    std::thread check([&] { check_sign_in(*state, cli_agent::claude_code); });
    ASSERT_TRUE(eventually([&] { return connection_status(*state).cc_checking; }));
    auto answer = ask("질문");
    ASSERT_TRUE(eventually([&] { return !sink.agent_events().empty(); }));
    EXPECT_EQ(sink.agent_event_texts().front(), json({{"t", "notice"}, {"text", r.notice}}).dump());
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout) << "sent before the check ended";
    EXPECT_EQ(messages().size(), sent);
    std::ofstream(gate) << "go";
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
    check.join();
    EXPECT_EQ(sink.agent_event_texts().back(), r.last);
    EXPECT_FALSE(connection_status(*state).cc_checking);
    EXPECT_FALSE(state->busy);
  }
  ASSERT_EQ(messages().size(), 1u) << "the question went once the plan was found";
  EXPECT_TRUE(sent_text(messages()[0]).ends_with("\n질문")) << sent_text(messages()[0]);
}

TEST_F(ClaudeCodeTurns, WithoutAnyConnectionTheOnlyEventIsNolink) {
  state->cc_status.set({CliState::loggedout, home.claude()});
  ASSERT_TRUE(ask_and_wait("질문"));
  EXPECT_EQ(sink.agent_event_texts(),
            (std::vector<std::string>{R"({"t":"error","kind":"nolink","text":"먼저 AI를 연결해 주세요"})"}));
  EXPECT_FALSE(state->busy);
  ui_english = true;
  state->cc_status.set({CliState::plan, std::nullopt});
  ASSERT_TRUE(ask_and_wait("question"));
  EXPECT_EQ(sink.agent_event_texts().back(), R"({"t":"error","kind":"nolink","text":"Couldn't find Claude Code"})");
  EXPECT_TRUE(home.log().empty());
}

TEST_F(ClaudeCodeTurns, AttachmentsGoInFrontOfTheQuestionAndUnreadableOnesAreNoticed) {
  scenario(json::array());
  std::ofstream(temp.path / "note.txt") << "메모 내용";
  AskRequest request;
  request.text = "요약해 줘";
  request.files = {(temp.path / "note.txt").string(), (temp.path / "gone.txt").string()};
  auto f = rt.ask(&sink, state, request);
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  ASSERT_TRUE(f.get());
  auto events = sink.agent_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["t"], "notice");
  EXPECT_TRUE(events[0]["text"].get<std::string>().starts_with("파일을 못 넣었어요 — gone.txt: "));
  auto content = messages()[0]["input"]["message"]["content"];
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0]["type"], "text");
  EXPECT_NE(content[0]["text"].get<std::string>().find("메모 내용"), std::string::npos);
  EXPECT_TRUE(content[1]["text"].get<std::string>().ends_with(
      "요약해 줘\n\n붙인 파일 (내용은 위에 있음): " + request.files[0] + ", " + request.files[1]));
}

}  // namespace
}  // namespace corvane
