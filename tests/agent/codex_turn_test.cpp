// Questions through the real turn pipeline and Codex driver with the saved provider "chatgpt",
// answered by the fake Codex started as the real child (its wrapper at ~/.local/bin/codex of a
// HOME of the test's own).
#include <gtest/gtest.h>
#include <signal.h>

#include <asio/co_spawn.hpp>
#include <fstream>
#include <future>
#include <thread>

#include "agent/provider.hpp"
#include "agent/reset.hpp"
#include "agent/sign_in.hpp"
#include "agent/system_prompt.hpp"
#include "agent/turn.hpp"
#include "base/lang.hpp"
#include "fake_agents.hpp"
#include "memory_secret.hpp"
#include "tools/contract/tool_call.hpp"
#include "../support/agent_runtime.hpp"
#include "../tools/support.hpp"
#include "tests/support/eventually.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Both ids have the shape the driver accepts and differ only in their last four digits. The fake
// announces one or the other, so the arguments of the next run tell which thread was resumed.
const std::string first_thread = "0199a213-81c0-7800-8aa1-bbab2a035a53";
const std::string second_thread = "0199a213-81c0-7800-8aa1-bbab2a03b0b0";

// Runs a question from the saved provider to the child and back. A test scripts the fake with
// scenario, asks through the runtime, then looks at two records: the events that reached the sink,
// and the fake's own log of its arguments, prompt, pictures and processes. The scenario comes
// first, because its probe sets the plan state without which a question is refused.
class CodexTurns : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  // Built from temp.path, so temp has to be declared before it.
  testing::fake_home home{temp.path};
  testing::recording_sink sink;
  std::shared_ptr<AgentState> state = std::make_shared<AgentState>();
  testing::agent_runtime rt;

  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // as the app: a dead child's pipe is an error, not a signal
    // The pipe name and the tool server's path below appear word for word in the child's
    // arguments, where the tests compare them.
    state->pipe_name = "corvane-tools-1-0000abcd";
    state->settings.data_dir = temp.path / "data";
    state->settings.keys = std::make_shared<testing::memory_secret>();
    state->settings.tool_server = "/opt/corvane/corvane";
    ASSERT_TRUE(save_provider(*state, Provider::chatgpt));
    rt.start();
  }
  // The runtime stops before the members its turns use are destroyed. The language is global and
  // some tests switch it, so it is reset here, where a test that stopped early also passes.
  void TearDown() override {
    rt.stop();
    ui_english = false;
  }

  // The fake with its runs, signed in with a plan as its own "login status" says.
  void scenario(json runs) {
    // Each start of the fake for a question takes the next entry of the list, and an entry is the
    // list of steps it plays. With an empty list it answers "ok" by itself.
    home.install_codex({{"runs", std::move(runs)}});
    state->settings.env = home.env();
    // The probe stores the plan state and the program's path, which the driver then starts. It has
    // to use the environment set just above, or it would look for Codex in another home.
    ASSERT_EQ(probe_codex_status(state->codex_status, state->settings.env), CliState::plan);
  }

  // Returns at once, so a test can act while the answer is still running.
  std::future<std::expected<void, std::string>> ask(AskRequest request) {
    return rt.ask(&sink, state, std::move(request));
  }
  // For tests that only need the finished turn. Success here means that the turn ended, not that
  // Codex answered: a turn that closes with an error event passes as well, so the tests check the
  // sink.
  void ask_and_wait(std::string text, std::vector<std::string> files = {}) {
    AskRequest request;
    request.text = std::move(text);
    request.files = std::move(files);
    auto f = ask(std::move(request));
    ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(f.get());
  }
  // Every process the fake Codex runs said they started: themselves and their sleepers.
  std::vector<int> tree_pids() {
    std::vector<int> pids;
    // The ids come from the log, so they can still be looked up after the processes are gone.
    for (auto& e : home.log()) {
      if (e.contains("args")) pids.push_back(e["pid"]);
      if (e.contains("grandchildren"))
        for (int pid : e["grandchildren"]) pids.push_back(pid);
    }
    return pids;
  }
  std::vector<json> runs() {
    std::vector<json> out;
    // Only a run for a question is logged with its arguments. The sign-in probe in scenario does
    // not count: one question after it gives one entry.
    for (auto& e : home.log())
      if (e.contains("args")) out.push_back(e);
    return out;
  }
  // The events since the given count.
  std::vector<std::string> texts_from(std::size_t from) {
    auto all = sink.agent_event_texts();
    // A count beyond the end gives an empty list instead of an iterator out of range.
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }
  // Leaves out the shared options so that a test sees only what belongs to the thread. The run
  // must have at least `from` arguments.
  static std::vector<std::string> tail_args(const json& run, std::size_t from) {
    std::vector<std::string> args = run["args"];
    return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(from), args.end());
  }
  // The child's working folder, and where copies of attached pictures lie while it runs.
  fs::path work_dir() const { return temp.path / "data" / "codex"; }
};

// A question asked while the Codex sign-in check still waits on a slow agent, as at start-up:
// the user hears at once that it waits, the connection says the check runs, and the question
// goes when the check finds the plan, or is told why not.
TEST_F(CodexTurns, AQuestionDuringASlowSignInCheckWaitsForIt) {
  struct row {
    const char* name;
    bool english;
    const char* login;
    const char* notice;
    std::string last;  // the last event
  };
  const row rows[] = {
      {"plan found", false, "Logged in using ChatGPT", "로그인 확인이 끝나면 보낼게요", R"({"t":"done"})"},
      {"signed out, in English", true, "Not logged in", "I'll send it once the sign-in check is done",
       R"({"t":"error","kind":"nolink","text":"Connect your ChatGPT plan first"})"},
  };
  // The fake holds back its login answer until this file exists, so the test decides when the
  // check ends.
  const fs::path gate = temp.path / "gate";
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ui_english = r.english;
    // The file of the row before would let this row's check through at once.
    fs::remove(gate);
    sink.clear();
    // The log runs on from row to row, so a row compares with the count it began with.
    const std::size_t ran = runs().size();
    home.install_codex({{"login", r.login}, {"login_wait_file", gate.string()}});
    state->settings.env = home.env();
    state->codex_status.set({CliState::missing, std::nullopt});  // what the app holds before its first check ends
    // The check blocks until the gate opens, so it needs a thread of its own while the test asks.
    std::thread check([&] { check_sign_in(*state, cli_agent::codex); });
    // The question has to come after the check is seen to run. Asked sooner, it could meet the
    // state `missing` with no check to wait for.
    ASSERT_TRUE(testing::eventually([&] { return connection_status(*state).codex_checking; }));
    auto answer = ask(AskRequest{.text = "질문"});
    // The notice must arrive while the gate is still closed. The checks after it show that the
    // turn is open and that no run has started.
    ASSERT_TRUE(testing::eventually([&] { return !sink.agent_events().empty(); }));
    EXPECT_EQ(sink.agent_event_texts().front(), json({{"t", "notice"}, {"text", r.notice}}).dump());
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout) << "sent before the check ended";
    EXPECT_EQ(runs().size(), ran);
    std::ofstream(gate) << "go";
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
    // Joined before the status is read, so that the check is over for certain.
    check.join();
    EXPECT_EQ(sink.agent_event_texts().back(), r.last);
    EXPECT_FALSE(connection_status(*state).codex_checking);
    EXPECT_FALSE(state->busy);
  }
  // Two questions but one run: the signed-out row ended in an error without starting Codex.
  auto r = runs();
  ASSERT_EQ(r.size(), 1u) << "the question went once the plan was found";
  EXPECT_TRUE(r[0]["prompt"].get<std::string>().ends_with("\n\n질문")) << r[0]["prompt"];
}

// exec, --json, --skip-git-repo-check and nine -c pairs come before the thread's own arguments.
constexpr std::size_t option_count = 21;

// Follows one conversation over two runs: the first starts a thread and carries the full prompt,
// the second resumes it by the id the first announced.
TEST_F(CodexTurns, ANewThreadThenAResumedOneWithTheirPromptsAndThePlanUsage) {
  scenario({json::array({{{"thread", first_thread}}, {{"message", "A"}}, {{"line", "no JSON here"}}, {{"message", "B"}},
                         {{"rollout", {{"primary", 42.4}, {"secondary", 77.5}}}}, {{"completed", true}}}),
            json::array({{{"message", "둘째 답"}}, {{"rollout", {{"primary", 80.0}, {"secondary", 3.0}}}}, {{"completed", true}}})});
  ask_and_wait("첫 질문");
  // The line that is no JSON is skipped. The second message begins with a blank line, so the two
  // read as paragraphs of one answer. The usage is the higher of the two limits, rounded: of 42.4
  // and 77.5 it is 77.5, shown as 78.0.
  EXPECT_EQ(sink.agent_event_texts(),
            (std::vector<std::string>{R"({"t":"text","delta":"A"})", R"({"t":"text","delta":"\n\nB"})",
                                      R"({"t":"usage","status":{"kind":"plan","pct":78.0}})", R"({"t":"done"})"}));
  auto r = runs();
  ASSERT_EQ(r.size(), 1u);
  std::vector<std::string> args = r[0]["args"];
  // A new thread without pictures adds only the closing -.
  ASSERT_EQ(args.size(), option_count + 1);
  // Places 0 to 2 hold exec and its two flags; after them a -c stands at each odd place and its
  // value at the even one that follows, so the second value is at 6 and the third at 8.
  EXPECT_EQ(args[6], R"(mcp_servers.corvane.command="/opt/corvane/corvane")");
  EXPECT_EQ(args[8], R"(mcp_servers.corvane.args=["--mcp", "corvane-tools-1-0000abcd"])");
  EXPECT_EQ(args.back(), "-");
  EXPECT_EQ(r[0]["cwd"], work_dir().string());
  const std::string prompt = r[0]["prompt"];
  EXPECT_TRUE(prompt.starts_with(system_prompt_common())) << prompt;
  EXPECT_EQ(prompt.find("더 깊게 생각하기"), std::string::npos);
  EXPECT_NE(prompt.find("\n\n## 이 환경\nCorvane 도구는 MCP 서버 `corvane`에 있다."), std::string::npos);
  EXPECT_NE(prompt.find("\n\n---\n지금: "), std::string::npos);
  // The question follows the context directly, as there are no earlier turns to quote.
  EXPECT_TRUE(prompt.ends_with("(사용자가 다른 언어로 물으면 그 언어로)\n\n첫 질문")) << prompt;

  const std::size_t before = sink.agent_event_texts().size();
  ask_and_wait("둘째 질문");
  // The figure comes from this run's own record: the higher of 80.0 and 3.0, not the 78.0 of the
  // first answer.
  EXPECT_EQ(texts_from(before), (std::vector<std::string>{R"({"t":"text","delta":"둘째 답"})",
                                                          R"({"t":"usage","status":{"kind":"plan","pct":80.0}})",
                                                          R"({"t":"done"})"}));
  r = runs();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(tail_args(r[1], option_count), (std::vector<std::string>{"resume", first_thread, "-"}));
  const std::string resumed = r[1]["prompt"];
  EXPECT_TRUE(resumed.starts_with("지금: ")) << resumed;
  EXPECT_TRUE(resumed.ends_with("\n\n둘째 질문")) << resumed;
  // The resumed thread knows the first question already; quoting it would send it twice.
  EXPECT_EQ(resumed.find("앞선 대화"), std::string::npos);
}

TEST_F(CodexTurns, AResumedRunThatSaysNothingIsAskedOnceMoreInANewThread) {
  // The list is used up in order: the first question takes one entry, the second takes two (the
  // silent resume and its retry), and the third takes the last two. The fourth question starts a
  // sixth run, past the end of the list.
  scenario({json::array({{{"thread", first_thread}}, {{"message", "첫 답"}}, {{"completed", true}}}),
            json::array(),  // the resumed thread: no output, no error, gone
            json::array({{{"thread", second_thread}}, {{"message", "다시 답"}}, {{"completed", true}}}),
            json::array(),  // resumed again: nothing
            json::array()});  // and the fresh thread too
  ask_and_wait("첫 질문");
  const std::size_t before = sink.agent_event_texts().size();
  ask_and_wait("둘째 질문");
  // The user sees nothing of the silent attempt, only the retry's answer. The figure is null
  // because no run here recorded any limits.
  EXPECT_EQ(texts_from(before), (std::vector<std::string>{R"({"t":"text","delta":"다시 답"})",
                                                          R"({"t":"usage","status":{"kind":"plan","pct":null}})",
                                                          R"({"t":"done"})"}));
  auto r = runs();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(tail_args(r[1], option_count), (std::vector<std::string>{"resume", first_thread, "-"}));
  EXPECT_EQ(tail_args(r[2], option_count), (std::vector<std::string>{"-"}));
  // The new thread knows nothing, so the retry sends the system text again and quotes the earlier
  // turn, where a resumed run would send only the context and the question.
  const std::string retried = r[2]["prompt"];
  EXPECT_TRUE(retried.starts_with(system_prompt_common()));
  EXPECT_NE(retried.find("앞선 대화 (참고만):\n[질문] 첫 질문\n[답] 첫 답\n\n지금 질문: 둘째 질문"), std::string::npos) << retried;

  // The new thread is the one resumed next; when it and the fresh retry both fail, the
  // conversation is forgotten.
  const std::size_t again = sink.agent_event_texts().size();
  ask_and_wait("셋째 질문");
  // One error for both attempts, and no third attempt after them.
  EXPECT_EQ(texts_from(again),
            (std::vector<std::string>{R"({"t":"error","kind":"other","text":"Codex가 답 없이 꺼졌어요"})"}));
  r = runs();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(tail_args(r[3], option_count), (std::vector<std::string>{"resume", second_thread, "-"}));
  EXPECT_EQ(tail_args(r[4], option_count), (std::vector<std::string>{"-"}));
  ask_and_wait("넷째 질문");
  r = runs();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(tail_args(r[5], option_count), (std::vector<std::string>{"-"}));
  // With the conversation forgotten, the earlier turns are not quoted either, although two of them
  // had been answered.
  EXPECT_EQ(r[5]["prompt"].get<std::string>().find("앞선 대화"), std::string::npos);
}

TEST_F(CodexTurns, FailuresEndTheTurnWithTheirKindAndForgetTheConversation) {
  struct row {
    const char* name;
    json steps;
    std::string error;
  };
  // A refused sign-in becomes "nolink" with Codex's words behind ours, and a used-up plan becomes
  // "limit" in our words alone. Anything else is "other" with the text as it came. For standard
  // error that means trimmed at both ends but not inside: the first line loses its indent and the
  // second keeps it.
  const row rows[] = {
      {"a refused sign-in", json::array({{{"thread", first_thread}}, {{"failed", "unexpected status 401 Unauthorized"}}}),
       R"({"t":"error","kind":"nolink","text":"ChatGPT 요금제 연결이 안 돼요: unexpected status 401 Unauthorized"})"},
      {"a used-up plan", json::array({{{"thread", first_thread}}, {{"failed", "You've hit your usage limit."}}}),
       R"({"t":"error","kind":"limit","text":"ChatGPT 요금제 한도를 다 썼어요. 잠시 뒤 다시 물어봐 주세요."})"},
      {"an error event, then the end", json::array({{{"error", "stream disconnected before completion"}}}),
       R"({"t":"error","kind":"other","text":"stream disconnected before completion"})"},
      {"only standard error, its last line unended", json::array({{{"stderr", "  Error: config is broken\n  at line 3"}}}),
       R"({"t":"error","kind":"other","text":"Error: config is broken\n  at line 3"})"},
      {"a thread id without a text", json::array({{{"thread", nullptr}}, {{"failed", "boom"}}}),
       R"({"t":"error","kind":"other","text":"boom"})"},
  };
  for (const row& r : rows) {
    // The fake keeps its place in the list and its log beside the scenario file. Both go before
    // each row, so that the row begins at its own first entry and counts only its own runs.
    fs::remove(home.scenario.string() + ".count");
    fs::remove(home.scenario.string() + ".log");
    // The failing steps twice: a resumed run that failed without a sign of life gets one retry.
    scenario({json::array({{{"thread", first_thread}}, {{"message", "앞"}}, {{"completed", true}}}), r.steps, r.steps});
    ask_and_wait("앞 질문");
    const std::size_t before = sink.agent_event_texts().size();
    ask_and_wait("질문");
    // Exactly one event, even where the failing steps were played twice: a retry does not report
    // the first failure.
    EXPECT_EQ(texts_from(before), (std::vector<std::string>{r.error})) << r.name;
    // Nothing of the failed conversation is resumed or quoted.
    ask_and_wait("다음");
    auto runs_now = runs();
    // Three runs without a retry, four or more with one, so only the last run is looked at below.
    ASSERT_GE(runs_now.size(), 3u) << r.name;
    EXPECT_EQ(tail_args(runs_now.back(), option_count), (std::vector<std::string>{"-"})) << r.name;
    EXPECT_EQ(runs_now.back()["prompt"].get<std::string>().find("앞선 대화"), std::string::npos) << r.name;
  }
}

// An id that looks like an option would be read as one behind resume. The driver drops it but
// still delivers the answer, and the next question starts a new thread.
TEST_F(CodexTurns, AThreadIdOfAnotherShapeNeverReachesTheCommandLine) {
  scenario({json::array({{{"thread", "--config=evil"}}, {{"message", "답"}}, {{"completed", true}}})});
  ask_and_wait("첫 질문");
  ask_and_wait("둘째 질문");
  auto r = runs();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(tail_args(r[1], option_count), (std::vector<std::string>{"-"}));
  // The conversation goes on in the new thread, with the earlier turn quoted.
  EXPECT_NE(r[1]["prompt"].get<std::string>().find("[질문] 첫 질문\n[답] 답\n"), std::string::npos);
}

TEST_F(CodexTurns, TheWholeProcessTreeEndsWithTheAnswer) {
  // The fake leaves two sleepers behind (one in a session of its own) and never exits by itself.
  scenario({json::array({{{"thread", first_thread}}, {{"grandchildren", true}}, {{"message", "답"}}, {{"completed", true}},
                         {{"hang", true}}})});
  // The fake hangs after its last event, so a return from here shows that the turn ends with the
  // completed event and does not wait for the child to exit.
  ask_and_wait("질문");
  EXPECT_EQ(sink.kinds(), (std::vector<std::string>{"text", "usage", "done"}));
  std::vector<int> pids = tree_pids();
  // The run itself and its two sleepers.
  ASSERT_EQ(pids.size(), 3u);
  for (int pid : pids) {
    // A killed process may take a moment to disappear, so each gets up to 200 waits of 10 ms, two
    // seconds.
    for (int i = 0; i < 200 && testing::process_alive(pid); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(testing::process_alive(pid)) << pid;
  }
}

// A Codex that stops writing is taken for hung, and a reset stops a running answer: either way the
// whole tree goes at once (the fake would never end by itself) and the turn ends.
struct halt_row {
  // Becomes part of the test's name, where gtest takes only letters, digits and underscores.
  const char* name;
  bool reset;  // else the quiet limit
  std::vector<std::string> kinds;
  std::string last;
};

// A TEST_P needs a fixture that also carries the parameter; the plain tests stay on the base
// class.
class HaltedRuns : public CodexTurns, public ::testing::WithParamInterface<halt_row> {};

TEST_P(HaltedRuns, EndTheWholeTreeAndTheTurn) {
  // Long enough for a loaded machine to start the fake and let it say its first lines.
  if (!GetParam().reset) state->settings.quiet_limit = 2s;
  scenario({json::array({{{"thread", first_thread}}, {{"grandchildren", true}}, {{"message", "반쯤"}}, {{"hang", true}}})});
  AskRequest request;
  request.text = "질문";
  auto turn = ask(std::move(request));
  // The fake starts its sleepers before it says its message, so once the text has arrived all
  // three processes are in the log. A reset before that could leave nothing to check.
  ASSERT_TRUE(testing::eventually([&] { return !sink.kinds().empty(); }, 20s));
  if (GetParam().reset) {
    std::promise<void> reset;
    // The reset is a coroutine on the runtime's loop, where the turn runs as well. Its completion
    // handler fulfils the promise, which lets the test's thread wait for it.
    asio::co_spawn(rt.io, reset_session(state), [&](std::exception_ptr) { reset.set_value(); });
    ASSERT_EQ(reset.get_future().wait_for(20s), std::future_status::ready);
  }
  ASSERT_EQ(turn.wait_for(20s), std::future_status::ready);
  // The text that came before the halt stays. No usage event follows in either case, as the answer
  // was never completed.
  EXPECT_EQ(sink.kinds(), GetParam().kinds);
  EXPECT_EQ(sink.agent_event_texts().back(), GetParam().last);
  std::vector<int> pids = tree_pids();
  ASSERT_EQ(pids.size(), 3u);
  for (int pid : pids) EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(pid); })) << pid;
  // Left set, it would make the agent look occupied after the turn is over.
  EXPECT_FALSE(state->busy);
}

// Running into the quiet limit is reported as an error. A reset is the user's own doing, so it
// ends with a notice and an ordinary done.
INSTANTIATE_TEST_SUITE_P(
    Rows, HaltedRuns,
    ::testing::Values(halt_row{"quiet", false, {"text", "error"},
                               R"({"t":"error","kind":"other","text":"Codex가 한참 동안 답이 없어서 멈췄어요. 다시 물어봐 주세요."})"},
                      halt_row{"reset", true, {"text", "notice", "done"}, R"({"t":"done"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodexTurns, StandardErrorIsCapped) {
  // The width counts the line feed: 40 lines make 4040 bytes, under the cap of 4095, and the 41st
  // is the last one kept.
  scenario({json::array({{{"stderr_lines", 100}, {"width", 101}}})});
  ask_and_wait("질문");
  auto events = sink.agent_events();
  // A first question has no thread to resume, so the failed run is not repeated and its error is
  // the only event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "other");
  EXPECT_EQ(events[0]["text"].get<std::string>().size(), 4140u);  // 41 lines of 100 bytes, the last line feed trimmed
}

TEST_F(CodexTurns, AttachedPicturesGoAsFilesThatAreGoneAfterwardsAndTextsBeforeTheQuestion) {
  scenario(json::array());
  // The two pictures differ in length, 8 and 10 bytes, which is how the fake's report tells them
  // apart.
  std::ofstream(temp.path / "shot.png") << "PNGBYTES";
  std::ofstream(temp.path / "photo.jpg") << "JPEGBYTES!";
  std::ofstream(temp.path / "report.pdf") << "%PDF-1.4";
  std::ofstream(temp.path / "note.txt") << "메모 내용";
  // The pictures stand first and last with the other files between them; they must still reach
  // Codex in this order.
  const std::vector<std::string> files = {(temp.path / "shot.png").string(), (temp.path / "report.pdf").string(),
                                          (temp.path / "note.txt").string(), (temp.path / "photo.jpg").string()};
  ask_and_wait("이거 봐 줘", files);
  auto events = sink.agent_events();
  ASSERT_FALSE(events.empty());
  // The unreadable file costs only a notice, before any answer. The question goes on with the
  // rest.
  EXPECT_EQ(events[0].dump(), R"({"t":"notice","text":"ChatGPT 경로에서는 report.pdf 파일을 아직 못 읽어요"})");
  auto r = runs();
  ASSERT_EQ(r.size(), 1u);
  const auto& images = r[0]["images"];
  ASSERT_EQ(images.size(), 2u);
  // The fake looked at the file while it ran, so this holds for that time; the loop below checks
  // that the copies are gone once the turn is over.
  EXPECT_EQ(images[0]["exists"], true);
  EXPECT_EQ(images[0]["size"], 8);
  EXPECT_TRUE(images[0]["path"].get<std::string>().ends_with(".png"));
  EXPECT_EQ(images[1]["size"], 10);
  EXPECT_TRUE(images[1]["path"].get<std::string>().ends_with(".jpg"));
  // Codex is given copies in its working folder, not the user's own files.
  EXPECT_EQ(fs::path(images[0]["path"].get<std::string>()).parent_path(), work_dir());
  for (const auto& image : images) EXPECT_FALSE(fs::exists(image["path"].get<std::string>()));
  std::vector<std::string> args = r[0]["args"];
  EXPECT_EQ(args[option_count], "--image=" + images[0]["path"].get<std::string>());
  const std::string prompt = r[0]["prompt"];
  // The text file's contents go into the prompt itself, ahead of the question, and the attached
  // files are named after it.
  EXPECT_NE(prompt.find("메모 내용\n\n이거 봐 줘\n\n붙인 파일 (내용은 위에 있음): "), std::string::npos) << prompt;
}

TEST_F(CodexTurns, WithoutAnySessionsFolderTheUsageHasNoFigure) {
  scenario(json::array());
  // Replaced only after scenario has probed with the real one. The program's path is already
  // stored, so Codex still starts, but no variable leads to its session logs any more. The answer
  // arrives all the same, with null for the figure.
  state->settings.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  ask_and_wait("질문");
  EXPECT_EQ(sink.agent_event_texts(), (std::vector<std::string>{R"({"t":"text","delta":"ok"})",
                                                                R"({"t":"usage","status":{"kind":"plan","pct":null}})",
                                                                R"({"t":"done"})"}));
}

TEST_F(CodexTurns, ACodexThatCannotStartUnlinksThePlan) {
  scenario(json::array());
  ui_english = true;
  // Overwrites what the probe found: the plan counts as connected, so the question gets past that
  // check and fails only when the program is started.
  state->codex_status.set({CliState::plan, temp.path / "no-such-codex"});
  ask_and_wait("question");
  auto events = sink.agent_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "nolink");
  // Only the beginning is compared, since the reason for the failed start follows it.
  EXPECT_TRUE(events[0]["text"].get<std::string>().starts_with("ChatGPT plan isn't connected: Couldn't start Codex: "))
      << events[0].dump();
}

}  // namespace
}  // namespace corvane
