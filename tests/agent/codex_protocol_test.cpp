// What we say to Codex and read back: the command line, the prompt, the event lines, failures.
#include <gtest/gtest.h>

#include "agent/codex/protocol.hpp"
#include "agent/system_prompt.hpp"
#include "base/lang.hpp"

namespace corvane::codex {
namespace {

namespace fs = std::filesystem;

// Compares the whole argument list by equality, so order counts as much as content. The question
// is in none of the arguments either way.
TEST(CodexProtocol, TheCommandLineNamesOnlyOurToolServerAndResumesTheThread) {
  // The tool server's path holds a space, quotation marks and a backslash on purpose: the -c value
  // has to come out quoted, with the marks and the backslash escaped, while the path itself is
  // passed in plain.
  const std::vector<std::string> options = {
      "exec", "--json", "--skip-git-repo-check", "-c", R"(approval_policy="never")", "-c",
      R"(mcp_servers.corvane.command="/opt/c \"q\"\\corvane")", "-c", R"(mcp_servers.corvane.args=["--mcp", "corvane-tools-7-0000abcd"])",
      "-c", "mcp_servers.corvane.required=true", "-c", R"(mcp_servers.corvane.default_tools_approval_mode="approve")",
      "-c", R"(mcp_servers.corvane.disabled_tools=["escalate"])", "-c", "features.shell_tool=false", "-c",
      "features.unified_exec=false", "-c", "mcp_servers.corvane.tool_timeout_sec=180"};
  const std::vector<fs::path> images = {"/w/q-1-0.jpg", "/w/q-1-1.png"};
  auto fresh = codex_args("/opt/c \"q\"\\corvane", "corvane-tools-7-0000abcd", std::nullopt, images);
  auto expected = options;
  // A picture is one argument, --image=path, not a flag with a separate value. The lone - closes
  // the list.
  for (const char* tail : {"--image=/w/q-1-0.jpg", "--image=/w/q-1-1.png", "-"}) expected.push_back(tail);
  EXPECT_EQ(fresh, expected);

  const std::string id = "0199a213-81c0-7800-8aa1-bbab2a035a53";
  auto resumed = codex_args("/opt/c \"q\"\\corvane", "corvane-tools-7-0000abcd", id, images);
  expected = options;
  // A resumed run keeps the shared options in front, then the word resume, the pictures, the
  // thread id and the closing -. The id stands after the pictures, not right behind resume.
  for (const std::string& tail : {std::string("resume"), std::string("--image=/w/q-1-0.jpg"),
                                  std::string("--image=/w/q-1-1.png"), id, std::string("-")})
    expected.push_back(tail);
  EXPECT_EQ(resumed, expected);
  // With neither a thread nor pictures the list still ends in -.
  EXPECT_EQ(codex_args("/c", "p", std::nullopt, {}).back(), "-");
}

TEST(CodexProtocol, QuotingEscapesBackslashesAndQuotationMarks) {
  EXPECT_EQ(quote_cli_value("corvane-tools-1-0a"), "\"corvane-tools-1-0a\"");
  // The input ends in a single backslash. It is doubled, or it would escape the closing quotation
  // mark and leave the value open.
  EXPECT_EQ(quote_cli_value(R"(C:\a "b"\)"), R"("C:\\a \"b\"\\")");
  // Nothing still becomes a pair of quotation marks, so the setting keeps a value.
  EXPECT_EQ(quote_cli_value(""), "\"\"");
}

// The id ends up on a command line, so only hexadecimal digits grouped 8-4-4-4-12 pass, in either
// case.
TEST(CodexProtocol, OnlyAThreadIdOfCodexsShapeIsTaken) {
  struct row {
    std::string_view id;
    bool valid;
  };
  // The bad rows each break one thing: empty, an option, one digit short, one digit long, the
  // right length and number of hyphens with one misplaced, a letter past f, a space, a path.
  for (const row& r : {row{"0199a213-81c0-7800-8aa1-bbab2a035a53", true}, row{"0199A213-81C0-7800-8AA1-BBAB2A035A53", true},
                       row{"", false}, row{"--help", false}, row{"0199a213-81c0-7800-8aa1-bbab2a035a5", false},
                       row{"0199a213-81c0-7800-8aa1-bbab2a035a533", false}, row{"0199a21381c0-7800-8aa1-bbab2a035a53-", false},
                       row{"0199a213-81c0-7800-8aa1-bbab2a035a5g", false}, row{"0199a213-81c0-7800-8aa1-bbab2a03 a53", false},
                       row{"../../../../etc/passwd-aaaa-bbbb-cccc", false}})
    EXPECT_EQ(valid_thread_id(r.id), r.valid) << r.id;
}

TEST(CodexProtocol, ANewThreadGetsTheSystemTextWithoutTheDeeperModelSection) {
  const std::vector<PastTurn> turns = {{"앞 질문", "앞 답"}};
  const std::string prompt = new_thread_prompt("지금: 컨텍스트", turns, "질문");
  EXPECT_TRUE(prompt.starts_with(system_prompt_common())) << prompt;
  EXPECT_EQ(prompt.find("더 깊게 생각하기"), std::string::npos);
  // Pins the order after the shared text: the note on the environment, a rule, the context, the
  // earlier turns marked as reference only, and the question last.
  EXPECT_EQ(prompt.substr(system_prompt_common().size()),
            "\n\n\n## 이 환경\nCorvane 도구는 MCP 서버 `corvane`에 있다. 셸 명령은 쓰지 말고 Corvane 도구만 쓴다.\n\n---\n"
            "지금: 컨텍스트\n\n앞선 대화 (참고만):\n[질문] 앞 질문\n[답] 앞 답\n\n지금 질문: 질문");
  // The shared text is the whole prompt up to the line of the deeper-model heading.
  const std::string full = claude_code_prompt();
  // The shared text lacks one line feed that stands before the heading, hence the one added here.
  // Were the heading renamed, find would give npos and the whole prompt would be compared.
  EXPECT_EQ(full.substr(0, full.find("## 더 깊게 생각하기")), system_prompt_common() + "\n");
  // A resumed thread already holds the system text and the earlier turns, so only the fresh
  // context and the question are sent.
  EXPECT_EQ(resume_prompt("지금: 컨텍스트", "질문"), "지금: 컨텍스트\n\n질문");
}

TEST(CodexProtocol, EventLinesAskTheDriverForWhatTheyCarry) {
  auto e = read_event_line(R"({"type":"thread.started","thread_id":"t-1"})");
  EXPECT_TRUE(e.is_event);
  // Two layers of optional: the outer one says that a thread started, the inner one whether it
  // came with a usable id. Reading does not check the id's shape: "t-1" passes here, though
  // valid_thread_id would refuse it.
  EXPECT_EQ(e.thread_started, std::optional<std::optional<std::string>>(std::string("t-1")));
  // A number is no id: the outer optional is set and the inner one is empty. The assertion below
  // has to come first, since the check after it looks inside the outer one.
  e = read_event_line(R"({"type":"thread.started","thread_id":7})");
  ASSERT_TRUE(e.thread_started);
  EXPECT_FALSE(*e.thread_started);
  EXPECT_EQ(read_event_line(R"({"type":"item.completed","item":{"type":"agent_message","text":"답"}})").message, "답");
  // An empty answer counts as no message, so it can't be taken for a reply.
  EXPECT_FALSE(read_event_line(R"({"type":"item.completed","item":{"type":"agent_message","text":""}})").message);
  EXPECT_FALSE(read_event_line(R"({"type":"item.completed","item":{"type":"reasoning","text":"생각"}})").message);
  EXPECT_TRUE(read_event_line(R"({"type":"turn.completed","usage":{}})").completed);
  EXPECT_EQ(read_event_line(R"({"type":"turn.failed","error":{"message":"boom"}})").turn_failed, "boom");
  // Without a message of its own a failure gets a stock text in the language of the interface,
  // Korean here and English below.
  EXPECT_EQ(read_event_line(R"({"type":"turn.failed"})").turn_failed, "ChatGPT 연결 오류");
  EXPECT_EQ(read_event_line(R"({"type":"error","message":"reconnecting"})").error, "reconnecting");
  // The language is a global that outlives this test, so it is put back right after the one check
  // that needs it.
  ui_english = true;
  EXPECT_EQ(read_event_line(R"({"type":"error","message":null})").error, "ChatGPT connection error");
  ui_english = false;
  EXPECT_FALSE(read_event_line("not json").is_event);
  // Valid JSON, but not an object, so not an event.
  EXPECT_FALSE(read_event_line("[1,2]").is_event);
  // An event of a type the driver has no use for still counts as an event; it just asks for
  // nothing.
  auto other = read_event_line(R"({"type":"item.started"})");
  EXPECT_TRUE(other.is_event);
  EXPECT_FALSE(other.thread_started || other.message || other.completed || other.turn_failed || other.error);
}

// The words are matched whatever their case, as "LOG IN" and "AUTH" show. Text that matches
// nothing, the empty one included, is Other.
TEST(CodexProtocol, AFailureIsReadFromItsWords) {
  struct row {
    std::string text;
    CliFailure::Kind kind;
  };
  for (const row& r : {row{"unexpected status 401 Unauthorized", CliFailure::Kind::Auth},
                       row{"Please LOG IN again", CliFailure::Kind::Auth},
                       row{"token refresh: AUTH expired", CliFailure::Kind::Auth},
                       row{"You've hit your usage limit", CliFailure::Kind::Limit},
                       row{"429 Too Many Requests", CliFailure::Kind::Limit}, row{"Quota exceeded", CliFailure::Kind::Limit},
                       row{"stream disconnected", CliFailure::Kind::Other}, row{"", CliFailure::Kind::Other}}) {
    CliFailure failure = classify_cli_failure(r.text);
    EXPECT_EQ(failure.kind, r.kind) << r.text;
    EXPECT_EQ(failure.text, r.text);  // as it came, not lower-cased
  }
}

TEST(CodexProtocol, StandardErrorKeepsLinesUntilItPassesItsCap) {
  std::string kept;
  const std::string line(100, 'e');
  // With its line feed a line adds 101 bytes. Forty make 4040, still under the cap, so the 41st
  // goes in whole and makes 4141; the other 59 are dropped. A line is never cut in the middle.
  for (int i = 0; i < 100; ++i) keep_stderr_line(kept, line);
  EXPECT_EQ(kept.size(), 4141u);  // the 41st line takes it past 4095 and is the last kept
  EXPECT_TRUE(kept.ends_with(line + "\n"));
}

}  // namespace
}  // namespace corvane::codex
