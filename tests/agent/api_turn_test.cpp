// Questions through ask with the API provider: the real turn pipeline, the real libcurl client
// and a loopback messages API that streams its replies in random pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "agent/api/client.hpp"
#include "agent/api/cost.hpp"
#include "agent/provider.hpp"
#include "agent/reset.hpp"
#include "agent/turn.hpp"
#include "base/lang.hpp"
#include "fake_messages_api.hpp"
#include "memory_secret.hpp"
#include "../tools/support.hpp"
#include "tests/support/eventually.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::sse_script;
using testing::eventually;

const std::string quick = "claude-haiku-5-5";
const std::string deep = "claude-sonnet-5-5";

std::string key() { return "sk-ant-api03-" + std::string(40, 'k'); }

class ApiTurns : public ::testing::Test {
 protected:
  testing::temp_folder temp;
  testing::recording_sink sink;
  testing::fake_messages_api api;
  std::shared_ptr<testing::memory_secret> keys = std::make_shared<testing::memory_secret>();
  std::shared_ptr<AgentState> state = std::make_shared<AgentState>();
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::thread_pool pool{3};
  std::thread runner;
  fs::path folder = temp.path / "files";

  void SetUp() override {
    state->settings.data_dir = temp.path / "data";
    state->settings.keys = keys;
    keys->value = key();
    use_client(30s);
    ASSERT_TRUE(save_provider(*state, Provider::apikey));
    fs::create_directories(folder);
    std::ofstream(folder / "메모.txt") << "hello";
    runner = std::thread([this] { io.run(); });
  }
  void TearDown() override {
    state->turn_stop.close(5s);
    work.reset();
    io.stop();
    runner.join();
    pool.join();
    ui_english = false;
  }
  void use_client(std::chrono::milliseconds total) {
    state->settings.api_client = std::make_shared<api::messages_client>(api::client_options{api.base_url(), 2s, total});
  }

  std::future<std::expected<void, std::string>> ask(std::string text) {
    AskRequest request;
    request.text = std::move(text);
    request.krw_rate = 1000;
    return asio::co_spawn(io, run_turn(&sink, state, std::move(request), pool.get_executor()), asio::use_future);
  }
  void ask_and_wait(std::string text) {
    auto f = ask(std::move(text));
    ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(f.get());
  }
  std::vector<json> messages(std::size_t request) { return api.body(request)["messages"]; }
  std::string model(std::size_t request) { return api.body(request)["model"]; }
  std::vector<std::string> kinds() { return sink.kinds(); }
  std::string tool_input(const std::string& path) { return json{{"path", path}}.dump(); }
  // The script with FOLDER in its tool inputs standing for the test's own folder.
  sse_script in_folder(sse_script script) {
    for (json& e : script.events)
      if (e.contains("delta") && e["delta"].contains("partial_json")) {
        std::string text = e["delta"]["partial_json"];
        if (auto at = text.find("FOLDER"); at != std::string::npos) text.replace(at, 6, folder.string());
        e["delta"]["partial_json"] = text;
      }
    return script;
  }
  std::string ledger() { return testing::read_file_text(temp.path / "data" / "ledger.json"); }
};

TEST_F(ApiTurns, APlainAnswerStreamsTextAndEndsWithTheMonthsCostAndDone) {
  api.stream(sse_script::text({"안녕", "하세요", "! 🙂"}, 1000000, 100000));
  ask_and_wait("인사해 줘");
  // haiku above the threshold: 1000000 × 0.5 + 100000 × 2.5 dollars per million, at 1000 won.
  EXPECT_EQ(sink.agent_event_texts(),
            (std::vector<std::string>{R"({"t":"text","delta":"안녕"})", R"({"t":"text","delta":"하세요"})",
                                      R"({"t":"text","delta":"! 🙂"})", R"({"t":"usage","status":{"kind":"api","krw":750.0}})",
                                      R"({"t":"done"})"}));
  ASSERT_EQ(api.requests().size(), 1u);
  const testing::http_request request = api.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/messages");
  EXPECT_EQ(request.headers.at("x-api-key"), key());
  EXPECT_EQ(request.headers.at("anthropic-version"), "2023-06-01");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  EXPECT_FALSE(request.headers.contains("expect"));
  EXPECT_TRUE(request.body.starts_with(R"({"max_tokens":2048,"messages":[{"content":[{"text":"인사해 줘","type":"text"}],"role":"user"}],"model":"claude-haiku-5-5","stream":true,"system":[{"cache_control":{"type":"ephemeral"},"text":"너는 Corvane이다.)"))
      << request.body.substr(0, 300);
  const json body = json::parse(request.body);
  ASSERT_EQ(body["system"].size(), 2u);
  EXPECT_TRUE(body["system"][0]["text"].get<std::string>().ends_with("4. 네 답이 맞는지 확신이 없다.\n"));
  EXPECT_EQ(body["system"][1], json({{"text", body["system"][1]["text"]}, {"type", "text"}}));
  EXPECT_TRUE(body["system"][1]["text"].get<std::string>().starts_with("지금: "));
  const json& tools = body["tools"];
  ASSERT_EQ(tools.size(), 25u);
  EXPECT_EQ(tools.back()["cache_control"], json({{"type", "ephemeral"}}));
  EXPECT_FALSE(tools.front().contains("cache_control"));
  EXPECT_EQ(body.size(), 6u);

  EXPECT_EQ(ledger(), R"({"month":")" + api::current_month() + R"(","krw":750.0})");
  EXPECT_DOUBLE_EQ(connection_status(*state).month_krw, 750.0);

  // The last reply stays in the conversation: the next question carries the exchange.
  api.stream(sse_script::text({"또 만나요"}));
  ask_and_wait("또");
  EXPECT_EQ(messages(1), (std::vector<json>{{{"content", {{{"text", "인사해 줘"}, {"type", "text"}}}}, {"role", "user"}},
                                            {{"content", {{{"text", "안녕하세요! 🙂"}, {"type", "text"}}}}, {"role", "assistant"}},
                                            {{"content", {{{"text", "또"}, {"type", "text"}}}}, {"role", "user"}}}));
}

TEST_F(ApiTurns, AToolRoundTripRunsTheToolInProcessAndSendsItsResultBack) {
  api.stream(sse_script::tools({{"toolu_1", "list_dir", tool_input(folder.string())}}, "폴더를 볼게요"), true);
  api.stream(sse_script::text({"메모.txt가 있어요"}));
  ask_and_wait("폴더에 뭐 있어?");
  EXPECT_EQ(kinds(), (std::vector<std::string>{"text", "tool_start", "tool_end", "text", "usage", "done"}));
  const auto events = sink.agent_events();
  EXPECT_EQ(events[1]["id"], "toolu_1");
  EXPECT_EQ(events[2], json({{"t", "tool_end"}, {"id", "toolu_1"}, {"ok", true}}));
  ASSERT_EQ(api.requests().size(), 2u);
  const std::vector<json> second = messages(1);
  ASSERT_EQ(second.size(), 3u);
  const json result = second[2]["content"][0];
  const std::string listing = result["content"][0]["text"];
  EXPECT_NE(listing.find("메모.txt"), std::string::npos) << listing;
  EXPECT_EQ(second, (std::vector<json>{
                        {{"content", {{{"text", "폴더에 뭐 있어?"}, {"type", "text"}}}}, {"role", "user"}},
                        {{"content",
                          {{{"text", "폴더를 볼게요"}, {"type", "text"}},
                           {{"id", "toolu_1"}, {"input", {{"path", folder.string()}}}, {"name", "list_dir"}, {"type", "tool_use"}}}},
                         {"role", "assistant"}},
                        {{"content",
                          {{{"content", {{{"text", listing}, {"type", "text"}}}},
                            {"is_error", false},
                            {"tool_use_id", "toolu_1"},
                            {"type", "tool_result"}}}},
                         {"role", "user"}}}));
  EXPECT_EQ(model(1), quick);
}

struct escalation_row {
  const char* name;
  std::vector<sse_script> quick_replies;
  std::vector<bool> quick_tool_oks;
  const char* told = nullptr;  // a tool the deeper model hears already ran; none: nothing ran
};

class Escalation : public ApiTurns, public ::testing::WithParamInterface<escalation_row> {};

TEST_P(Escalation, RestartsTheQuestionOnTheDeeperModelFromTheQuestionAlone) {
  for (const auto& reply : GetParam().quick_replies) api.stream(in_folder(reply));
  api.stream(sse_script::text({"깊게 답했어요"}));
  ask_and_wait("해 줘");
  std::vector<std::string> expected;
  std::vector<bool> oks;
  for (const auto& e : sink.agent_events()) {
    if (e["t"] == "escalated") break;
    if (e["t"] == "tool_end") oks.push_back(e["ok"]);
  }
  EXPECT_EQ(oks, GetParam().quick_tool_oks);
  const auto k = kinds();
  ASSERT_GE(k.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(k.end() - 4, k.end()), (std::vector<std::string>{"escalated", "text", "usage", "done"}));
  const std::size_t last = api.requests().size() - 1;
  EXPECT_EQ(last, GetParam().quick_replies.size());
  for (std::size_t i = 0; i < last; ++i) EXPECT_EQ(model(i), quick);
  EXPECT_EQ(model(last), deep);
  // The question alone, and what the quick model's tools did when any ran.
  const std::vector<json> restarted = messages(last);
  ASSERT_EQ(restarted.size(), 1u);
  const json& content = restarted[0]["content"];
  ASSERT_EQ(content.size(), GetParam().told ? 2u : 1u) << content.dump();
  EXPECT_EQ(content[0], json({{"text", "해 줘"}, {"type", "text"}}));
  if (GetParam().told) {
    const std::string note = content[1]["text"];
    EXPECT_TRUE(note.starts_with("\n\n[앞 모델이 이 질문에서 이미 한 일]\n")) << note;
    EXPECT_NE(note.find(std::string("1. ") + GetParam().told + " {"), std::string::npos) << note;
  }

  // The conversation stays on the deeper model.
  api.stream(sse_script::text({"네"}));
  ask_and_wait("또");
  EXPECT_EQ(model(last + 1), deep);
}

std::vector<sse_script> eight_tool_replies() {
  std::vector<sse_script> replies;
  for (int i = 0; i < 8; ++i) replies.push_back(sse_script::tools({{"t" + std::to_string(i), "list_dir", R"({"path":"FOLDER"})"}}));
  return replies;
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, Escalation,
    ::testing::Values(
        // Screen control is the deeper model's: answered ok without running.
        escalation_row{"control_tool", {sse_script::tools({{"u1", "ui_click", R"({"id":3})"}})}, {true}},
        escalation_row{"escalate_tool", {sse_script::tools({{"e1", "escalate", ""}})}, {true}},
        escalation_row{"two_failures",
                       {sse_script::tools({{"r1", "read_file", R"({"path":"/nonexistent/a"})"},
                                           {"r2", "read_file", R"({"path":"/nonexistent/b"})"}})},
                       {false, false},
                       "read_file"},
        escalation_row{"blank_answer", {sse_script::text({" \n "})}, {}},
        escalation_row{"step_limit", eight_tool_replies(), std::vector<bool>(8, true), "list_dir"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiTurns, TheDeeperModelStopsAtTheStepLimitWithANoteAndNoEmptyAssistantMessage) {
  {
    std::promise<void> set;
    asio::co_spawn(io, [this, &set]() -> asio::awaitable<void> {
      auto conversation = co_await state->api.lock();
      conversation->escalated = true;
      set.set_value();
    }, asio::detached);
    set.get_future().wait();
  }
  for (auto& reply : eight_tool_replies()) api.stream(in_folder(reply));
  ask_and_wait("많이 해 줘");
  EXPECT_EQ(api.requests().size(), 8u);
  const auto events = sink.agent_event_texts();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3],
            R"({"t":"text","delta":"\n\n단계가 너무 많아서 여기서 멈췄어요. 나눠서 다시 물어봐 주세요."})");
  EXPECT_EQ(sink.kinds().back(), "done");

  // A blank final reply ends normally, and leaves no empty assistant message for the next request.
  api.stream(sse_script::text({""}));
  ask_and_wait("다음");
  api.stream(sse_script::text({"네"}));
  ask_and_wait("그다음");
  const std::vector<json> last = messages(api.requests().size() - 1);
  for (const json& m : last)
    if (m["role"] == "assistant") {
      EXPECT_FALSE(m["content"].empty());
    }
  EXPECT_EQ(last.back()["content"][0]["text"], "그다음");
  EXPECT_EQ(last[last.size() - 2]["content"][0]["text"], "다음");
}

struct failure_row {
  const char* name;
  int status;  // 0: a stream error event
  std::string body;
  std::string kind;
  std::string text;
};

class Failures : public ApiTurns, public ::testing::WithParamInterface<failure_row> {};

TEST_P(Failures, EndTheQuestionWithOneErrorAndEmptyTheConversation) {
  api.stream(sse_script::tools({{"t1", "todo_list", "{}"}}));
  if (GetParam().status == 0)
    api.stream(sse_script::stream_error(json::parse(GetParam().body)));
  else
    api.status(GetParam().status, GetParam().body);
  ask_and_wait("해 줘");
  const auto events = sink.agent_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), json({{"t", "error"}, {"kind", GetParam().kind}, {"text", GetParam().text}}));
  EXPECT_EQ(events.back()["text"].get<std::string>().find('{'), std::string::npos) << "no raw body reaches the page";
  // The tool reply before the failure reported its tokens: they are charged before the error.
  const auto k = kinds();
  EXPECT_EQ(std::count(k.begin(), k.end(), "usage"), 1);
  ASSERT_GE(k.size(), 2u);
  EXPECT_EQ(k[k.size() - 2], "usage");
  EXPECT_TRUE(fs::exists(temp.path / "data" / "ledger.json"));

  api.stream(sse_script::text({"새로"}));
  ask_and_wait("다시");
  EXPECT_EQ(messages(2).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Failures,
    ::testing::Values(
        failure_row{"unauthorized", 401, R"({"error":{"message":"invalid x-api-key"}})", "badkey",
                    "API 키가 맞지 않아요. 설정 > 연결에서 다시 넣어 주세요."},
        failure_row{"forbidden", 403, "{}", "badkey", "API 키가 맞지 않아요. 설정 > 연결에서 다시 넣어 주세요."},
        failure_row{"rate_limited", 429, R"({"error":"slow down"})", "limit", "요청 한도에 걸렸어요. 잠시 뒤 다시 물어봐 주세요."},
        failure_row{"server_error", 500, "boom \xFF", "other",
                    "Claude API가 오류로 답했어요 (HTTP 500). 잠시 뒤 다시 물어봐 주세요."},
        failure_row{"refused_request", 400,
                    R"({"type":"error","error":{"type":"invalid_request_error","message":"prompt is too long"}})", "other",
                    "Claude API가 요청을 받지 않았어요 (HTTP 400): prompt is too long"},
        failure_row{"overloaded_status", 529,
                    R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", "other",
                    "지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요."},
        failure_row{"overloaded_stream", 0, R"({"type":"overloaded_error","message":"overloaded"})", "other",
                    "지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요."},
        failure_row{"overloaded_capitalised", 0, R"({"type":"api_error","message":"Overloaded"})", "other",
                    "지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요."},
        failure_row{"rate_limited_stream", 0, R"({"type":"rate_limit_error","message":"Rate limited"})", "limit",
                    "요청 한도에 걸렸어요. 잠시 뒤 다시 물어봐 주세요."},
        failure_row{"stream_error", 0, R"({"type":"api_error","message":"Something else"})", "other", "Something else"}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer's text stays on the page, the page is told it is not the whole answer, and what the
// reply reported so far is charged.
struct cut_row {
  const char* name;
  std::size_t drop_after;  // 0: the body ends cleanly, only without its last event
};

class CutAnswers : public ApiTurns, public ::testing::WithParamInterface<cut_row> {};

TEST_P(CutAnswers, KeepTheirTextSaySoAndAreCharged) {
  sse_script script = sse_script::text({"반쯤 ", "온 답"}, 1'000'000, 1000);
  script.events.pop_back();  // no message_stop
  if (GetParam().drop_after == 0) script.events.pop_back();  // nor the closing usage
  testing::http_reply reply;
  reply.content_type = "text/event-stream";
  reply.pieces = {script.body(), std::string(4096, ' ')};
  reply.drop_after = GetParam().drop_after;
  api.push(reply);
  ask_and_wait("긴 답");
  std::string answer;
  for (const auto& e : sink.agent_events())
    if (e["t"] == "text") answer += e["delta"].get<std::string>();
  EXPECT_EQ(answer, "반쯤 온 답");
  const auto k = kinds();
  ASSERT_GE(k.size(), 2u);
  EXPECT_EQ(k[k.size() - 2], "usage");
  EXPECT_EQ(sink.agent_events().back(),
            json({{"t", "error"}, {"kind", "other"}, {"text", "답이 중간에 끊겼어요. 받은 데까지만 보여 드려요. 다시 물어봐 주세요."}}));
  // A million haiku input tokens at the higher price, 1000 won a dollar.
  const double charged = sink.agent_events()[k.size() - 2]["status"]["krw"].get<double>();
  EXPECT_GT(charged, 400.0);
  EXPECT_TRUE(fs::exists(temp.path / "data" / "ledger.json"));
}

INSTANTIATE_TEST_SUITE_P(Rows, CutAnswers,
                         ::testing::Values(cut_row{"clean_end_without_message_stop", 0},
                                           cut_row{"connection_dropped_mid_stream", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the event limit nothing more is worth reading: the transfer ends then, not when the
// server stops (this one never does).
TEST_F(ApiTurns, AnEventPastTheSizeLimitEndsTheTransfer) {
  use_client(std::chrono::minutes(30));
  testing::http_reply endless;
  endless.content_type = "text/event-stream";
  endless.pieces = {"event: message_start\ndata: ", std::string(1 << 20, 'x')};
  endless.endless = true;
  api.push(endless);
  auto answer = ask("끝없는 답");
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << "the transfer ran on past the limit";
  EXPECT_EQ(sink.agent_events().back(),
            json({{"t", "error"}, {"kind", "other"}, {"text", "답이 너무 길게 와서 읽지 않았어요."}}));
}

TEST_F(ApiTurns, AStallPastTheTimeLimitIsOffline) {
  use_client(1500ms);
  testing::http_reply stalled;
  stalled.content_type = "text/event-stream";
  stalled.pieces = {sse_script::text({"천천히"}).body().substr(0, 40), "data: {}\n\n"};
  stalled.stall_mid = 20s;
  api.push(stalled);
  ask_and_wait("느리게");
  EXPECT_EQ(sink.agent_events().back(),
            json({{"t", "error"}, {"kind", "offline"}, {"text", "연결이 끊겼어요. 인터넷을 확인해 주세요."}}));
}

TEST_F(ApiTurns, NoServerIsOfflineInEnglishToo) {
  ui_english = true;
  state->settings.api_client = std::make_shared<api::messages_client>(api::client_options{"http://127.0.0.1:1", 2s, 5s});
  ask_and_wait("hello");
  EXPECT_EQ(sink.agent_events().back(),
            json({{"t", "error"}, {"kind", "offline"}, {"text", "Connection lost. Check your internet."}}));
}

// A reply that reported its tokens is paid for however it ends: an error event after its start,
// or a reset while it streams.
TEST_F(ApiTurns, AStreamErrorAfterTheStartIsCharged) {
  sse_script failed;
  failed.start(50'000);
  failed.events.push_back({{"type", "error"}, {"error", {{"type", "api_error"}, {"message", "Something else"}}}});
  api.stream(failed);
  ask_and_wait("해 줘");
  const auto events = sink.agent_events();
  ASSERT_EQ(kinds(), (std::vector<std::string>{"usage", "error"}));
  const double charged = events[0]["status"]["krw"].get<double>();
  EXPECT_GT(charged, 0.0);
  EXPECT_EQ(json::parse(ledger()), json({{"month", api::current_month()}, {"krw", charged}}));
}

// A data folder that cannot take the ledger: the answer still shows the month's whole spend, the
// user is told in their language that the record could not be written, where and why, and the
// spend is added at the next save, once the folder takes it again. (As root no mode bars
// writing: the file standing where the folder goes shows it there.)
TEST_F(ApiTurns, SpendTheLedgerCouldNotTakeIsToldAndAddedAtTheNextSave) {
  struct row {
    const char* name;
    bool english;
    std::function<void(const fs::path&)> spoil, mend;
    const char* reason;
  };
  const auto file_in_the_way = [](const fs::path& data) { std::ofstream(data) << "x"; };
  const auto file_gone = [](const fs::path& data) { fs::remove(data); };
  const row rows[] = {
      {"file where the folder goes", false, file_in_the_way, file_gone, "폴더 자리에 파일이 있어요"},
      {"file where the folder goes, in English", true, file_in_the_way, file_gone, "a file stands where a folder should be"},
      {"read-only folder", false,
       [](const fs::path& data) {
         fs::create_directories(data);
         std::ofstream(data / "ledger.json") << R"({"month":")" + api::current_month() + R"(","krw":100.0})";
         fs::permissions(data, fs::perms(0500));
       },
       [](const fs::path& data) { fs::permissions(data, fs::perms(0700)); }, "쓰기 권한이 없어요"},
  };
  for (const auto& r : rows) {
    if (std::string_view(r.reason) == "쓰기 권한이 없어요" && ::geteuid() == 0) continue;
    const fs::path data = temp.path / r.name;
    state->settings.data_dir = data;
    r.spoil(data);
    const double before = connection_status(*state).month_krw;
    ui_english = r.english;
    sink.clear();
    // haiku above the threshold at 1000 won: 750 won a question.
    api.stream(sse_script::text({"첫 답"}, 1000000, 100000));
    ask_and_wait("하나");
    const std::string expected_notice =
        r.english ? "Couldn't save this month's spend: " + (data / "ledger.json").string() + " (" + r.reason +
                        "). It will be added at the next save."
                  : "이번 달 사용액을 저장하지 못했어요: " + (data / "ledger.json").string() + " (" + r.reason +
                        "). 다음에 저장할 때 더해 둘게요.";
    EXPECT_EQ(sink.agent_events(),
              (std::vector<json>{{{"t", "text"}, {"delta", "첫 답"}},
                                 {{"t", "notice"}, {"text", expected_notice}},
                                 {{"t", "usage"}, {"status", {{"kind", "api"}, {"krw", before + 750}}}},
                                 {{"t", "done"}}}))
        << r.name;
    EXPECT_DOUBLE_EQ(connection_status(*state).month_krw, before + 750) << r.name << ": the unsaved spend is shown";

    r.mend(data);
    sink.clear();
    api.stream(sse_script::text({"둘째 답"}, 1000000, 100000));
    ask_and_wait("둘");
    EXPECT_EQ(kinds(), (std::vector<std::string>{"text", "usage", "done"})) << r.name;
    EXPECT_EQ(json::parse(testing::read_file_text(data / "ledger.json")),
              json({{"month", api::current_month()}, {"krw", before + 1500}}))
        << r.name << ": the month's amount whole";
    EXPECT_DOUBLE_EQ(connection_status(*state).month_krw, before + 1500) << r.name;
  }
  ui_english = false;
}

TEST_F(ApiTurns, AResetStopsAStreamingAnswerAtOnce) {
  testing::http_reply stalled;
  stalled.content_type = "text/event-stream";
  stalled.pieces = {sse_script::text({std::string(1862, 'a')}, 50'000).body(), "data: {}\n\n"};
  stalled.stall_mid = 60s;
  api.push(stalled);
  auto answer = ask("오래 걸리는 질문");
  ASSERT_TRUE(eventually([&] { return !sink.agent_events().empty(); }));
  std::promise<void> reset;
  asio::co_spawn(io, reset_session(state), [&](std::exception_ptr) { reset.set_value(); });
  ASSERT_EQ(reset.get_future().wait_for(10s), std::future_status::ready);
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"text", "usage", "notice", "done"}));
  EXPECT_EQ(sink.agent_events()[2]["text"], "답을 멈췄어요");
  const double charged = sink.agent_events()[1]["status"]["krw"].get<double>();
  EXPECT_GT(charged, 0.0);
  EXPECT_EQ(json::parse(ledger()), json({{"month", api::current_month()}, {"krw", charged}}));
}

}  // namespace
}  // namespace corvane
