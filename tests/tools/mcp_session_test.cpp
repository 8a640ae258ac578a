#include <gtest/gtest.h>

#include "tools/mcp/session.hpp"

namespace corvane {
namespace {

using nlohmann::json;

class McpSession : public ::testing::Test {
 protected:
  std::vector<ToolCall> calls;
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
  std::optional<std::string> answer;
};

class McpAnswers : public McpSession, public ::testing::WithParamInterface<answer_row> {};

TEST_P(McpAnswers, ByteForByte) { EXPECT_EQ(ask(GetParam().line), GetParam().answer); }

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
  EXPECT_EQ(calls[0].input, json::object());
  EXPECT_EQ(calls[0].id, "");
  EXPECT_TRUE(calls[1].input.is_null());
  EXPECT_EQ(calls[2].name, "");
  EXPECT_EQ(calls[2].input, (json{{"path", "/tmp"}}));
}

TEST_F(McpSession, ToolsCallAnswersContentAndIsError) {
  answer = text_outcome(false, "Corvane 앱과 연결하지 못했어요.");
  EXPECT_EQ(ask(R"({"id":9,"method":"tools/call","params":{"name":"x"}})"),
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"Corvane 앱과 연결하지 못했어요.","type":"text"}],"isError":true}})");
}

TEST(ToMcpResult, ImagesStayImagesAndEverythingElseBecomesText) {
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

}  // namespace
}  // namespace corvane
