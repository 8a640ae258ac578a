#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pipe/wire.hpp"

namespace corvane {
namespace {

using nlohmann::json;

struct request_row {
  const char* name;
  const char* line;
  bool ok;
  const char* tool = "";
  json input = nullptr;
};

class RequestLine : public ::testing::TestWithParam<request_row> {};

TEST_P(RequestLine, ReadsOrRefuses) {
  const auto& row = GetParam();
  auto call = read_pipe_request(row.line);
  ASSERT_EQ(call.has_value(), row.ok) << row.line;
  if (!row.ok) return;
  EXPECT_EQ(call->name, row.tool);
  EXPECT_EQ(call->input, row.input);
}

INSTANTIATE_TEST_SUITE_P(
    Wire, RequestLine,
    ::testing::Values(
        request_row{"object", R"({"call":{"id":"","input":{"path":"/tmp"},"name":"list_dir"}})", true, "list_dir",
                    json{{"path", "/tmp"}}},
        request_row{"three_element_array", R"({"call":["x","list_dir",{"path":"/tmp"}]})", true, "list_dir",
                    json{{"path", "/tmp"}}},
        request_row{"extra_member_ignored", R"({"call":{"id":"","input":{},"name":"ping","meta":1}})", true, "ping",
                    json::object()},
        request_row{"null_input_kept", R"({"call":{"id":"","input":null,"name":"x"}})", true, "x", nullptr},
        request_row{"member_given_twice", R"({"call":{"id":"","name":"a","name":"b","input":{}}})", false},
        request_row{"missing_input", R"({"call":{"id":"","name":"a"}})", false},
        request_row{"id_not_text", R"({"call":{"id":1,"name":"a","input":{}}})", false},
        request_row{"array_of_two", R"({"call":["x","list_dir"]})", false},
        request_row{"array_of_four", R"({"call":["x","list_dir",{},1]})", false},
        request_row{"no_call_member", R"({"other":1})", false},
        request_row{"call_is_text", R"({"call":"list_dir"})", false},
        request_row{"top_level_array", R"([1,2,3])", false},
        request_row{"plain_words", "hello there", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct reply_row {
  const char* name;
  const char* line;
  bool ok;
  bool outcome_ok = false;
};

class ReplyLine : public ::testing::TestWithParam<reply_row> {};

TEST_P(ReplyLine, ReadsOrRefuses) {
  const auto& row = GetParam();
  auto outcome = read_pipe_reply(row.line);
  ASSERT_EQ(outcome.has_value(), row.ok) << row.line;
  if (row.ok) {
    EXPECT_EQ(outcome->ok, row.outcome_ok);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wire, ReplyLine,
    ::testing::Values(reply_row{"object", R"({"ok":true,"content":[{"text":"a","type":"text"}]})", true, true},
                      reply_row{"extra_member", R"({"ok":false,"content":[],"extra":1})", true, false},
                      reply_row{"two_element_array", R"([true,[]])", true, true},
                      reply_row{"trailing_white_space", "{\"ok\":true,\"content\":[]}  \t", true, true},
                      reply_row{"content_is_text", R"({"ok":true,"content":"hi"})", false},
                      reply_row{"ok_given_twice", R"({"ok":true,"ok":false,"content":[]})", false},
                      reply_row{"missing_ok", R"({"content":[]})", false},
                      reply_row{"trailing_garbage", R"({"ok":true,"content":[]} x)", false},
                      reply_row{"array_of_three", R"([true,[],1])", false},
                      reply_row{"number", "7", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Wire, RequestLineIsByteSortedCompactJson) {
  ToolCall call{"", "read_file", json{{"path", "/home/me/보고서.docx"}}};
  EXPECT_EQ(pipe_request_line(call), "{\"call\":{\"id\":\"\",\"input\":{\"path\":\"/home/me/보고서.docx\"},\"name\":\"read_file\"}}\n");
}

TEST(Wire, ReplyLineWritesOkBeforeContent) {
  EXPECT_EQ(pipe_reply_line(text_outcome(false, "요청을 읽지 못했어요.")),
            "{\"ok\":false,\"content\":[{\"text\":\"요청을 읽지 못했어요.\",\"type\":\"text\"}]}\n");
  EXPECT_EQ(pipe_reply_line(image_outcome("image/jpeg", "QUJD")),
            "{\"ok\":true,\"content\":[{\"source\":{\"data\":\"QUJD\",\"media_type\":\"image/jpeg\",\"type\":\"base64\"},"
            "\"type\":\"image\"}]}\n");
}

// Refused unread: copying such a value would take one stack frame per level and end the process.
TEST(Wire, RecordsNestedPastTheLimitAreRefused) {
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_FALSE(read_pipe_request(R"({"call":["x","list_dir",)" + deep + "]}"));
  EXPECT_FALSE(read_pipe_reply("[true," + deep + "]"));
  const std::string fifty = std::string(50, '[') + std::string(50, ']');
  EXPECT_TRUE(read_pipe_request(R"({"call":["x","list_dir",)" + fifty + "]}"));
  EXPECT_TRUE(read_pipe_reply("[true," + fifty + "]"));
}

TEST(LineSplitter, CutsAtLineFeedsAndDropsOneCarriageReturn) {
  line_splitter splitter(100);
  splitter.feed("one\r\ntw");
  splitter.feed("o\n\r\r\n");
  EXPECT_EQ(splitter.next()->text, "one");
  EXPECT_EQ(splitter.next()->text, "two");
  EXPECT_EQ(splitter.next()->text, "\r");
  EXPECT_FALSE(splitter.next());
}

TEST(LineSplitter, SkipsAnOverlongLineAndGoesOn) {
  line_splitter splitter(8);
  splitter.feed("0123456789abc");
  splitter.feed("def\nshort\n");
  auto first = splitter.next();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->too_long);
  EXPECT_EQ(splitter.next()->text, "short");
}

TEST(LineSplitter, LineOfExactlyTheCapPasses) {
  line_splitter splitter(4);
  splitter.feed("abcd\r\nabcde\n");
  EXPECT_EQ(splitter.next()->text, "abcd");
  EXPECT_TRUE(splitter.next()->too_long);
}

// The kept head survives whichever way the line went over the cap, split across feeds or not.
TEST(LineSplitter, KeepsTheFirstBytesOfAnOverlongLine) {
  struct row { const char* name; std::vector<std::string> feeds; };
  const row rows[] = {
      {"over the cap within one feed", {"abcdefghijkl\n"}},
      {"head split across feeds", {"ab", "cdefghijkl\n"}},
      {"over the cap once the rest arrives", {"abcdefg", "hijkl", "\n"}},
      {"one byte over without a carriage return", {"abcdefghi\n"}},
      {"cut off by the end of the stream", {"abcdefghijkl"}},
      {"one byte over at the end of the stream", {"abcdefghi"}},
  };
  for (const auto& r : rows) {
    line_splitter splitter(8, 5);
    for (const auto& bytes : r.feeds) splitter.feed(bytes);
    splitter.feed("");
    auto line = splitter.next();
    if (!line) line = splitter.finish();
    ASSERT_TRUE(line) << r.name;
    EXPECT_TRUE(line->too_long) << r.name;
    EXPECT_EQ(line->head, "abcde") << r.name;
    splitter.feed("next\n");
    EXPECT_EQ(splitter.next()->head, "") << r.name << ": a later line starts afresh";
  }
}

TEST(LineSplitter, FinishYieldsTheUnfinishedLastLine) {
  line_splitter splitter(100);
  splitter.feed("done\nhalf");
  EXPECT_EQ(splitter.next()->text, "done");
  EXPECT_FALSE(splitter.next());
  EXPECT_EQ(splitter.finish()->text, "half");
  EXPECT_FALSE(splitter.finish());
}

}  // namespace
}  // namespace corvane
