/*
 * Checks the tool server's line protocol at two levels. First come the plain functions: a JSON
 * line goes into mcp_answer, a tools/call reaches the caller callback, and one reply line comes
 * back, or nothing when the line calls for no answer. Then the built binary is run over pipes to
 * check what the functions cannot show: that it reads on after an overlong line and exits when its
 * parent dies. Replies are mostly compared byte for byte, which works because nlohmann::json
 * writes object keys in sorted order.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "tools/mcp/session.hpp"
#include "support.hpp"
#include "tests/support/eventually.hpp"

namespace corvane {
namespace {

using nlohmann::json;

class McpSession : public ::testing::Test {
 protected:
  std::vector<ToolCall> calls;
  // Read when the callback runs, so a test can replace it after the fixture is built.
  ToolOutcome answer = text_outcome(true, "done");
  tool_caller caller = [this](const ToolCall& call) {
    calls.push_back(call);
    return answer;
  };
  std::optional<std::string> ask(std::string_view line) { return mcp_answer(line, caller); }
};

struct answer_row {
  const char* name;
  const char* line;
  // Empty means the line gets no reply at all, which differs from an error reply.
  std::optional<std::string> answer;
};

class McpAnswers : public McpSession, public ::testing::WithParamInterface<answer_row> {};

TEST_P(McpAnswers, ByteForByte) { EXPECT_EQ(ask(GetParam().line), GetParam().answer); }

// A protocol version given as a string is echoed; a missing or numeric one gets 2025-06-18. A
// member "id" with the value null is still a request and is answered, while a line without an id
// is a notification and stays silent. CORVANE_PROJECT_VERSION is joined to the raw strings around
// it by the compiler, so it has to be a string literal.
INSTANTIATE_TEST_SUITE_P(
    Mcp, McpAnswers,
    ::testing::Values(
        answer_row{"initialize_echoes_an_older_version",
                   R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
                   R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"corvane","version":")" CORVANE_PROJECT_VERSION R"("}}})"},
        answer_row{"initialize_without_params",
                   R"({"jsonrpc":"2.0","id":"a","method":"initialize"})",
                   R"({"id":"a","jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"corvane","version":")" CORVANE_PROJECT_VERSION R"("}}})"},
        answer_row{"initialize_numeric_version",
                   R"({"id":2,"method":"initialize","params":{"protocolVersion":5}})",
                   R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"corvane","version":")" CORVANE_PROJECT_VERSION R"("}}})"},
        answer_row{"ping", R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        answer_row{"null_id_is_answered", R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        answer_row{"unknown_method", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
                   R"({"error":{"code":-32601,"message":"모르는 요청: resources/list"},"id":3,"jsonrpc":"2.0"})"},
        answer_row{"missing_method", R"({"id":4})",
                   R"({"error":{"code":-32601,"message":"모르는 요청: "},"id":4,"jsonrpc":"2.0"})"},
        answer_row{"method_case_matters", R"({"id":5,"method":"PING"})",
                   R"({"error":{"code":-32601,"message":"모르는 요청: PING"},"id":5,"jsonrpc":"2.0"})"},
        answer_row{"blank_line", "   \t ", std::nullopt},
        answer_row{"plain_words", "hello", std::nullopt},
        answer_row{"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
        answer_row{"not_an_object", R"([1,2])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The version comes from CMake's project() through the generated base/version.hpp.
TEST_F(McpSession, InitializeNamesTheProjectVersion) {
  const auto reply = ask(R"({"id":1,"method":"initialize"})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::parse(*reply)["result"]["serverInfo"]["version"], CORVANE_PROJECT_VERSION);
}

TEST_F(McpSession, ToolsCallForwardsNameAndArguments) {
  ask(R"({"id":1,"method":"tools/call","params":{"name":"list_dir"}})");
  ask(R"({"id":2,"method":"tools/call","params":{"name":"list_dir","arguments":null}})");
  ask(R"({"id":3,"method":"tools/call","params":{"name":7,"arguments":{"path":"/tmp"}}})");
  ASSERT_EQ(calls.size(), 3u);
  // Missing arguments become an empty object, whereas an explicit null, as in the second call, is
  // passed on as null.
  EXPECT_EQ(calls[0].input, json::object());
  // The request's id 1 stays with the reply and is not handed to the tool.
  EXPECT_EQ(calls[0].id, "");
  EXPECT_TRUE(calls[1].input.is_null());
  // A name that is not a string reaches the caller as an empty one, without an error at this
  // level.
  EXPECT_EQ(calls[2].name, "");
  EXPECT_EQ(calls[2].input, (json{{"path", "/tmp"}}));
}

TEST_F(McpSession, ToolsCallAnswersContentAndIsError) {
  // A tool that fails still yields a result with isError true. The JSON-RPC error member is kept
  // for requests the server itself turns down.
  answer = text_outcome(false, "Corvane 앱과 연결하지 못했어요.");
  EXPECT_EQ(ask(R"({"id":9,"method":"tools/call","params":{"name":"x"}})"),
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"Corvane 앱과 연결하지 못했어요.","type":"text"}],"isError":true}})");
}

// A few megabytes of brackets parse into a value that copying and writing would walk one stack
// frame per level: the line is answered unread instead of ending the tool server.
TEST_F(McpSession, DeeplyNestedLineIsAnsweredUnread) {
  // Two million balanced brackets: valid JSON, so it is the depth that gets it refused and not a
  // syntax error.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const std::string refused =
      R"({"error":{"code":-32600,"message":"요청이 너무 깊게 중첩되어 읽지 않았어요 (512단계까지)."},"id":IDS,"jsonrpc":"2.0"})";
  // Puts the expected id in place of the three letters IDS in the template.
  auto with_id = [&](std::string id) { return std::string(refused).replace(refused.find("IDS"), 3, id); };
  // The id lies outside the deep part and is still found, so the client can match the refusal to
  // its request.
  EXPECT_EQ(ask(R"({"id":8,"method":"tools/call","params":{"name":"x","arguments":{"a":)" + deep + "}}}"), with_id("8"));
  // Here the id itself is the deep value, so the reply falls back to null.
  EXPECT_EQ(ask(R"({"id":)" + deep + R"(,"method":"ping"})"), with_id("null"));
  EXPECT_TRUE(calls.empty());
  // Ordinary nesting still reaches the tool.
  const std::string fifty = std::string(50, '[') + std::string(50, ']');
  ask(R"({"id":9,"method":"tools/call","params":{"name":"x","arguments":{"a":)" + fifty + "}}}");
  ASSERT_EQ(calls.size(), 1u);
}

TEST(ToMcpResult, ImagesStayImagesAndEverythingElseBecomesText) {
  // Seven entries go in and seven come out in the same order, so an entry that cannot be used is
  // turned into an empty text and not dropped.
  ToolOutcome outcome{true, json::array({
                                json{{"source", {{"data", "QUJD"}, {"media_type", "image/jpeg"}, {"type", "base64"}}},
                                     {"type", "image"}},
                                json{{"source", {{"data", "QUJD"}}}, {"type", "image"}},
                                json{{"source", {{"data", "not base64!"}}}, {"type", "image"}},
                                json{{"type", "image"}},
                                "bare text",
                                json{{"type", "text"}},
                                json{{"text", "hi"}, {"type", "document"}},
                            })};
  // An image needs data that is valid base64 and gets image/jpeg when no media type is given;
  // without usable data it becomes an empty text. For the rest the text member decides: "document"
  // keeps its "hi", while the bare string and the text entry without a text member come out empty.
  json expected = {{"content", json::array({
                                   json{{"data", "QUJD"}, {"mimeType", "image/jpeg"}, {"type", "image"}},
                                   json{{"data", "QUJD"}, {"mimeType", "image/jpeg"}, {"type", "image"}},
                                   json{{"text", ""}, {"type", "text"}},
                                   json{{"text", ""}, {"type", "text"}},
                                   json{{"text", ""}, {"type", "text"}},
                                   json{{"text", ""}, {"type", "text"}},
                                   json{{"text", "hi"}, {"type", "text"}},
                               })},
                   {"isError", false}};
  EXPECT_EQ(to_mcp_result(outcome), expected);
}

struct overlong_row {
  const char* name;
  // The beginning of a line too long to read whole. It may stop anywhere, even inside a value.
  std::string head;
  const char* id;  // the answer's id member as JSON
};

class McpOverlong : public ::testing::TestWithParam<overlong_row> {};

TEST_P(McpOverlong, AnswersInvalidRequestWithTheIdTheFirstBytesShow) {
  // The message quotes the limit from kMcpLineCap, so changing the cap does not break this test.
  const std::string expected = std::string(R"({"error":{"code":-32600,"message":"요청이 너무 길어서 읽지 않았어요 (한 줄에 )") +
                               std::to_string(kMcpLineCap) + R"(바이트까지)."},"id":)" + GetParam().id +
                               R"(,"jsonrpc":"2.0"})";
  EXPECT_EQ(mcp_overlong_answer(GetParam().head), expected);
}

// An id counts only if it is a top-level member and seen to its end. In a head that stops after
// "id":12 the number might go on as 123, so the answer is null. The id 5 inside params is skipped,
// and the 6 that follows it is taken. Fractions and objects also give null, while a string comes
// back with its escapes intact.
INSTANTIATE_TEST_SUITE_P(
    Mcp, McpOverlong,
    ::testing::Values(
        overlong_row{"number_first", R"({"id":12,"method":"tools/call","params":{"arguments":{"text":"aaaa)", "12"},
        overlong_row{"string_after_other_members", R"( {"jsonrpc":"2.0", "method":"x", "id" : "a\"b", "params":{"t)",
                     R"("a\"b")"},
        overlong_row{"negative_number", R"({"id":-3,"params":[1,2)", "-3"},
        overlong_row{"a_string_cut_at_the_end", R"({"method":"x","id":"abc)", "null"},
        overlong_row{"a_number_cut_at_the_end", R"({"method":"x","id":12)", "null"},
        overlong_row{"only_a_nested_id", R"({"method":"x","params":{"id":5,"text":"aaaa)", "null"},
        overlong_row{"id_after_a_nested_value", R"({"params":{"id":5},"id":6,"method":"x)", "6"},
        overlong_row{"id_an_object", R"({"id":{"a":1},"method":"x)", "null"},
        overlong_row{"id_a_fraction", R"({"id":1.5,"method":"x)", "null"},
        overlong_row{"id_null", R"({"id":null,"method":"x)", "null"},
        overlong_row{"not_an_object", R"(["id",7,)", "null"},
        overlong_row{"not_json", "x\"id\":7,", "null"},
        overlong_row{"nothing", "", "null"}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds the real tool server binary the bytes and returns what it wrote.
std::string tool_server_answers(const std::string& input) {
  testing::temp_folder dir;
  auto out = dir.path / "out";
  // popen opens a pipe in one direction only, so the answers go to a file while this process
  // writes the input.
  std::string command = testing::tool_server_word() + " --mcp corvane-tools-1-00000000 > " + out.string();
  FILE* pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) return "popen failed";
  fwrite(input.data(), 1, input.size(), pipe);
  // pclose waits for the server to exit, so the file is complete when it is read. A bad exit
  // status is added to the text, where it upsets the caller's checks.
  std::string status = pclose(pipe) == 0 ? "" : "[exit status not 0]";
  return testing::read_file_text(out) + status;
}

TEST(ToolServerBinary, AnswersAnOverlongLineAndReadsOn) {
  // The filler alone is as long as the cap, so the JSON around it pushes the first line over.
  const std::string filler(kMcpLineCap, 'x');
  // The smallest line that is too long.
  const std::string one_byte_over(kMcpLineCap + 1, 'x');
  // Requests and overlong lines alternate, so each ping shows that the server found the start of
  // the next line. The last one has no line feed and must be answered at the end of input all the
  // same.
  const std::string input = R"({"jsonrpc":"2.0","id":41,"method":"tools/call","params":{"name":"write_file","arguments":{"text":")" +
                            filler + "\"}}}\n" + R"({"id":42,"method":"ping"})" + "\n" + one_byte_over + "\n" +
                            R"({"id":43,"method":"ping"})";
  std::istringstream lines(tool_server_answers(input));
  std::vector<json> answers;
  // Parsing without exceptions turns a broken line into a discarded value, so the test fails in
  // its checks instead of by a throw.
  for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line, nullptr, false));
  ASSERT_EQ(answers.size(), 4u);
  // The id was read from the first bytes of a line that was otherwise thrown away.
  EXPECT_EQ(answers[0]["id"], 41);
  EXPECT_EQ(answers[0]["error"]["code"], -32600);
  EXPECT_EQ(answers[1], (json{{"id", 42}, {"jsonrpc", "2.0"}, {"result", json::object()}}));
  // This line holds nothing but x, so there is no id to recover.
  EXPECT_EQ(answers[2]["id"], nullptr);
  EXPECT_EQ(answers[2]["error"]["code"], -32600);
  EXPECT_EQ(answers[3]["id"], 43);
}

// The agent that started the tool server dies while the server waits for its next request, its
// standard input still held open by something else the agent started: the server leaves too.
TEST(ToolServerBinary, LeavesWhenTheAgentThatStartedItDies) {
  // The orphaned server is handed to this process, which can then reap it and read its status.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // One pipe feeds the server, one carries its answers, and the third brings its process id here.
  // With O_CLOEXEC the server keeps none of these descriptors across exec except the copies that
  // dup2 puts on 0 and 1.
  int input[2], output[2], told[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
  const std::string binary = std::string(CORVANE_BINARY_DIR) + "/corvane";
  // The test forks an agent, which forks the server, so the server's parent can be killed without
  // touching the test.
  pid_t agent = fork();
  ASSERT_GE(agent, 0);
  if (agent == 0) {
    pid_t server = fork();
    if (server == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      execl(binary.c_str(), binary.c_str(), "--mcp", "corvane-tools-1-00000000", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit keeps the forked copy from running the test program's
      // exit handlers.
      _exit(127);
    }
    (void)!write(told[1], &server, sizeof server);
    // The agent stays alive as the server's parent until it is killed below.
    for (;;) pause();
  }
  // Closes the ends this process does not use. The write end input[1] stays open on purpose: the
  // server must not see the end of its input, or it would exit for that reason and prove nothing.
  close(input[0]);
  close(output[1]);
  close(told[1]);
  pid_t server = -1;
  // The server is a grandchild, so fork did not give its id to this process.
  ASSERT_EQ(read(told[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));

  // A ping answered: the server is up and waiting for the next request.
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
  ASSERT_EQ(write(input[1], ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
  pollfd answer{output[0], POLLIN, 0};
  ASSERT_EQ(poll(&answer, 1, 30000), 1) << "the tool server never answered";
  char buffer[256];
  ASSERT_GT(read(output[0], buffer, sizeof buffer), 0);

  // SIGKILL cannot be caught, so the agent has no chance to tell the server or clean up.
  kill(agent, SIGKILL);
  waitpid(agent, nullptr, 0);
  int status = 0;
  pid_t reaped = 0;
  // With WNOHANG, waitpid returns 0 while the server still runs, so the wait ends as soon as it
  // has been reaped or waitpid fails.
  testing::eventually([&] { return (reaped = waitpid(server, &status, WNOHANG)) != 0; }, std::chrono::seconds(10));
  // A server that stayed is killed and reaped here, so a failing test leaves no process behind.
  if (reaped != server) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  }
  EXPECT_EQ(reaped, server) << "the tool server outlived its agent by 10 s";
  // The server has to end by its own normal exit with status 0; death by a signal would not pass.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(input[1]);
  close(output[0]);
  close(told[0]);
}

}  // namespace
}  // namespace corvane
