// The streamed reply: the SSE framing whatever the chunk boundaries, and the reply read from it.
#include <gtest/gtest.h>

#include "agent/api/reply.hpp"
#include "agent/api/sse.hpp"
#include "base/lang.hpp"
#include "fake_messages_api.hpp"

namespace corvane::api {
namespace {

using nlohmann::json;
using testing::sse_script;

struct read_result {
  std::vector<std::string> texts;  // the text pieces in the order they were handed on
  std::expected<ApiResponse, ApiError> reply;
};

// Feeds the body in slices of the given size and then ends the reply. The size must not be 0 for a
// body with bytes in it, or the loop would never advance; the last slice may be shorter, as substr
// stops at the end.
read_result read_in_pieces(std::string_view body, std::size_t piece) {
  // The error is only a placeholder until finish() gives the real outcome.
  read_result out{{}, std::unexpected(ApiError{})};
  // Each piece is copied into a string, so the list does not depend on how long the reader keeps
  // the bytes behind the view.
  reply_reader reader([&](std::string_view t) { out.texts.emplace_back(t); });
  for (std::size_t i = 0; i < body.size(); i += piece) reader.feed(body.substr(i, piece));
  out.reply = reader.finish();
  return out;
}

std::vector<std::string> events_of(std::string_view body, std::size_t piece) {
  sse_reader reader;
  std::vector<std::string> out;
  std::string_view data;
  for (std::size_t i = 0; i < body.size(); i += piece) {
    // The events are drained after each slice, since one slice may complete several or none. What
    // is left without its closing blank line never comes out.
    reader.feed(body.substr(i, piece));
    while (reader.next(data)) out.emplace_back(data);
  }
  return out;
}

TEST(SseReader, EveryPieceSizeReadsTheSameEventsIncludingCutCharactersAndCrlf) {
  // Korean text (three bytes a character), CRLF line ends, a lone CR kept, invalid bytes.
  const std::string body =
      "event: x\r\ndata: 안녕\r\n\r\n"
      "data:붙은\ndata:  두 칸\n\n"
      ": comment\nid: 7\n\n"
      "data: a\rb\n\n"
      "data: \xE0\x80 bad \xED\xA0\x80 \xF0\x9F\x98\n\n"
      "data: 끝\r\n\r\n"
      "data: unfinished";
  // One space after the colon is dropped, so the second data line keeps one of its two, and the
  // lines join with a newline. The block with only a comment and an id gives an empty event. Bytes
  // that can't begin a character become one U+FFFD each: two for E0 80, three for ED A0 80. F0 9F
  // 98 is the start of a real character cut short and becomes a single one.
  const std::vector<std::string> expected = {"안녕", "붙은\n 두 칸", "", "a\rb",
                                             "\xEF\xBF\xBD\xEF\xBF\xBD bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD", "끝"};
  // Size 1 parts each CR from its LF and splits each Korean character; the other sizes put the
  // cuts at shifting places.
  for (std::size_t piece : {body.size(), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(13)})
    EXPECT_EQ(events_of(body, piece), expected) << "pieces of " << piece;
}

TEST(SseReader, AnEventThatNeverEndsStopsTheReaderAtTheCap) {
  sse_reader reader;
  std::string chunk(1 << 20, 'x');
  reader.feed("data: ");
  // Nine chunks of 1048576 bytes make 9437184 without a line end, so no event can complete. The
  // test needs the cap to lie below that total.
  for (int i = 0; i < 9; ++i) reader.feed(chunk);
  std::string_view data;
  EXPECT_FALSE(reader.next(data));
  // next() also returns false for an event that is merely unfinished; overflowed() tells the two
  // apart.
  EXPECT_TRUE(reader.overflowed());
}

TEST(ReplyReader, ATextAndToolReplyReadsTheSameFedWholeOrOneByteAtATime) {
  sse_script script = sse_script::tools({{"toolu_1", "list_folder", R"({"path": "/tmp/보고서"})"}}, "폴더를 볼게요");
  // Position 3 comes right after the first text piece and inside the same block, so the reply has
  // two pieces of text but still one text block.
  script.events.insert(script.events.begin() + 3,
                       json{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", " 잠깐만"}}}});
  const std::string body = script.body(true);
  read_result whole = read_in_pieces(body, body.size());
  ASSERT_TRUE(whole.reply);
  // The listener gets the pieces one by one, while the block below holds them joined.
  EXPECT_EQ(whole.texts, (std::vector<std::string>{"폴더를 볼게요", " 잠깐만"}));
  ASSERT_EQ(whole.reply->blocks.size(), 2u);
  EXPECT_EQ(whole.reply->blocks[0].text, "폴더를 볼게요 잠깐만");
  EXPECT_EQ(whole.reply->blocks[1].kind, ResponseBlock::Kind::ToolUse);
  // The input stays the text that was streamed, with the space after its colon, and is not parsed
  // and written out again.
  EXPECT_EQ(whole.reply->blocks[1].input_json, R"({"path": "/tmp/보고서"})");
  EXPECT_EQ(whole.reply->stop_reason, "tool_use");
  for (std::size_t piece : {1, 5, 7, 64}) {
    read_result cut = read_in_pieces(body, piece);
    ASSERT_TRUE(cut.reply);
    // The pieces follow the events and not the chunks: even fed byte by byte, the listener is
    // called twice here, with whole characters.
    EXPECT_EQ(cut.texts, whole.texts) << piece;
    EXPECT_EQ(cut.reply->blocks, whole.reply->blocks) << piece;
    EXPECT_EQ(cut.reply->counts, whole.reply->counts) << piece;
  }
}

TEST(ReplyReader, CountsComeFromTheStartAndOutputFromTheLastDelta) {
  // No listener is given, and apply_data takes an event's JSON directly, without the SSE framing.
  reply_reader reader;
  reader.apply_data(R"({"type":"message_start","message":{"usage":{"input_tokens":100,"cache_read_input_tokens":20,
    "cache_creation_input_tokens":30,"output_tokens":1}}})");
  // The 999 must be ignored: input counts come from message_start alone. The output count does
  // move, from 1 to 7.
  reader.apply_data(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":7,"input_tokens":999}})");
  // Without a stop_reason of its own, this delta must leave the earlier "end_turn" in place.
  reader.apply_data(R"({"type":"message_delta","usage":{"output_tokens":12}})");
  reader.apply_data(R"({"type":"message_delta","usage":{"output_tokens":-3}})");  // not a count: ignored
  reader.apply_data(R"({"type":"message_stop"})");
  auto reply = reader.finish();
  ASSERT_TRUE(reply);
  // The order is input, output, cache read, cache creation.
  EXPECT_EQ(reply->counts, (TokenCounts{100, 12, 20, 30}));
  EXPECT_EQ(reply->stop_reason, "end_turn");
}

TEST(ReplyReader, BrokenEventsAndStrayDeltasAreSkipped) {
  std::vector<std::string> texts;
  reply_reader reader([&](std::string_view t) { texts.emplace_back(t); });
  // No block is open yet, so this text is neither handed on nor kept for the block that follows.
  reader.feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"no block yet\"}}\n\n");
  reader.feed("data: {\"type\":\"content_block_start\",\"content_block\":{\"type\":\"text\",\"text\":\"ignored\"}}\n\n");
  reader.feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"a\"}}\n\n");
  reader.feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_del\n\n");  // broken JSON
  // A piece of tool input does not belong in the open text block and leaves it unchanged.
  reader.feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{}\"}}\n\n");
  reader.feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\"}}\n\n");  // empty piece
  // The block is still open after the skipped events, so "b" joins "a" in it.
  reader.feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"b\"}}\n\n");
  reader.feed("data: {\"type\":\"message_stop\"}\n\n");
  auto reply = reader.finish();
  ASSERT_TRUE(reply);
  // The delta without a text member still reaches the listener, as an empty piece.
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "", "b"}));
  ASSERT_EQ(reply->blocks.size(), 1u);
  EXPECT_EQ(reply->blocks[0].text, "ab");
}

struct error_row {
  const char* name;
  std::vector<std::string> messages;  // JSON texts of the error member
  std::string expected;
  // Only rows that expect another kind need to name it.
  ApiError::Kind kind = ApiError::Kind::Other;
};

class StreamErrors : public ::testing::TestWithParam<error_row> {};

TEST_P(StreamErrors, FailTheReplyWithTheirTextAndDropTheBlocks) {
  reply_reader reader;
  // This body is a complete reply with its message_stop and would succeed alone, so an error that
  // arrives after the end must still win.
  reader.feed(sse_script::text({"partial"}).body());
  // The row's text is spliced in unquoted, so it has to be valid JSON itself.
  for (const auto& m : GetParam().messages) reader.apply_data(R"({"type":"error","error":)" + m + "}");
  auto reply = reader.finish();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, GetParam().kind);
  EXPECT_EQ(reply.error().text, GetParam().expected);
}

// Being overloaded is recognised by the type alone ("busy") or by the message alone
// ("Overloaded"). For it and for the rate limit a fixed sentence replaces the API's message; other
// errors show their own message, or a general text when there is none.
INSTANTIATE_TEST_SUITE_P(
    Rows, StreamErrors,
    ::testing::Values(error_row{"plain", {R"({"message":"Internal"})"}, "Internal"},
                      error_row{"overloaded", {R"({"type":"overloaded_error","message":"Overloaded: overloaded now"})"},
                                "지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요."},
                      error_row{"capital_only", {R"({"message":"Overloaded"})"}, "지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요."},
                      error_row{"overloaded_type_alone", {R"({"type":"overloaded_error","message":"busy"})"},
                                "지금 Claude가 붐벼요. 잠시 뒤 다시 물어봐 주세요."},
                      error_row{"rate_limit", {R"({"type":"rate_limit_error","message":"slow"})"},
                                "요청 한도에 걸렸어요. 잠시 뒤 다시 물어봐 주세요.", ApiError::Kind::Limit},
                      error_row{"no_message", {R"({"type":"x"})"}, "알 수 없는 오류"},
                      error_row{"last_wins", {R"({"message":"first"})", R"({"message":"second"})"}, "second"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyReader, AReplyThatNeverReachesItsEndIsCutAndKeepsItsCounts) {
  sse_script script = sse_script::text({"반쯤"}, 40, 7);
  script.events.pop_back();  // message_stop
  const std::string body = script.body();
  // Covers both ways to be cut: the stream simply ends, or the connection breaks with a reason.
  for (std::optional<std::string> broke : {std::optional<std::string>(), std::optional<std::string>("Connection reset")}) {
    reply_reader reader;
    reader.feed(body);
    EXPECT_TRUE(reader.started());
    auto reply = reader.finish(broke);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, ApiError::Kind::Cut);
    // The counts read before the cut travel in the error, since there is no reply to carry them.
    EXPECT_EQ(reply.error().counts, (TokenCounts{40, 7, 0, 0}));
    if (broke) {
      EXPECT_EQ(reply.error().detail, *broke);
    }
  }
  // The counterpart: with message_stop left in, the same kind of script succeeds, so the missing
  // end is what failed the replies above.
  reply_reader whole;
  whole.feed(sse_script::text({"끝까지"}).body());
  EXPECT_TRUE(whole.finish());
}

TEST(ToolCalls, InputThatIsEmptyOrCutOffIsAnEmptyObject) {
  std::vector<ResponseBlock> blocks = {
      {ResponseBlock::Kind::Text, "hi", {}, {}, {}},
      {ResponseBlock::Kind::ToolUse, {}, "t1", "list_folder", R"({"path":"/x"})"},
      {ResponseBlock::Kind::ToolUse, {}, "t2", "capture_screen", ""},
      {ResponseBlock::Kind::ToolUse, {}, "t3", "read_file", R"({"path":"/tm)"},
  };
  auto calls = collect_tool_calls(blocks);
  // Four blocks give three calls, because the text block is passed over.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].input, json({{"path", "/x"}}));
  EXPECT_EQ(calls[1].input, json::object());
  EXPECT_EQ(calls[2].id, "t3");
  // The JSON breaks off inside a string. The call keeps its place and its id, and only its input
  // falls back to an empty object.
  EXPECT_EQ(calls[2].input, json::object());
}

TEST(ApiErrors, DebugFormsQuoteTheirText) {
  EXPECT_EQ(debug_form({ApiError::Kind::Offline, "Timeout \"x\""}), R"(Offline("Timeout \"x\""))");
  // With no text to show, the name stands alone, without parentheses.
  EXPECT_EQ(debug_form({ApiError::Kind::BadKey, {}}), "BadKey");
  // Braces in the text come out unchanged.
  EXPECT_EQ(debug_form({ApiError::Kind::Limit, "{}"}), R"(Limit("{}"))");
}

}  // namespace
}  // namespace corvane::api
