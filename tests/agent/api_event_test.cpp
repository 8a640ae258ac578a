// The streamed reply's events read member by member without a document: always what the whole
// nlohmann document would give, and the quick reader of plain JSON always makes the calls
// nlohmann's own parser makes, or hands the text over to it.
#include <gtest/gtest.h>

#include <random>

#include "agent/api/event.hpp"
#include "agent/api/plain_json.hpp"
#include "../support/api_event_dom.hpp"

namespace corvane::api {
namespace {

using nlohmann::json;
using testing::dom_event_fields;
using testing::sax_record;

// The calls plain_json made, or nullopt when it handed the text over.
std::optional<std::vector<std::string>> plain_calls(std::string_view text) {
  // A new record for each text keeps the calls of two texts from running together.
  sax_record record;
  std::string scratch;
  // The reader may have recorded some calls before it hands the text over. They are dropped with
  // the record, so a half-finished reading is never compared with nlohmann's.
  if (!plain_json::read(text, record, scratch)) return std::nullopt;
  return record.calls;
}

std::vector<std::string> nlohmann_calls(std::string_view text) {
  sax_record record;
  // sax_parse is strict by default, so text after the closing brace fails it too. The added
  // "error" entry makes a failed parse differ from a good one with the same calls; without it, a
  // broken text that the quick reader wrongly took could still compare equal.
  if (!json::sax_parse(text.begin(), text.end(), &record)) record.calls.push_back("error");
  return record.calls;
}

// Both readings of one text agree; says whether the quick reader took it.
bool agrees(std::string_view text, const std::string& what) {
  // Starts from a new reader, so no field of an earlier text can hide a difference. Reading
  // several texts with one reader is covered by the EventFields test below.
  event_reader reader;
  // A mismatch is recorded without leaving the function: gtest's ASSERT macros need a void
  // function, and the caller still wants to know which reader took the text.
  EXPECT_EQ(reader.read(text), dom_event_fields(text)) << what;
  const auto plain = plain_calls(text);
  if (plain) {
    // Compared only when the quick reader took the text. Handing over is no failure here; the
    // callers judge that from the returned bool.
    EXPECT_EQ(*plain, nlohmann_calls(text)) << what;
  }
  return plain.has_value();
}

struct text_row {
  const char* name;
  std::string data;
  // False stands both for valid JSON that is left to nlohmann and for broken text. So a false row
  // says nothing about validity, only that the quick reader must not finish it.
  bool plain;  // the quick reader takes it
};

class EventText : public ::testing::TestWithParam<text_row> {};

TEST_P(EventText, ReadsAsTheWholeDocument) {
  // Checks two things: agrees() compares the contents, and the returned flag pins the path. A
  // quick reader that began handing over ordinary deltas would still give the right fields, but
  // would fail here.
  EXPECT_EQ(agrees(GetParam().data, GetParam().name), GetParam().plain);
}

const std::string deep = R"({"type":"ping","x":)" + std::string(10, '{') + std::string(10, '}') + "}";

// The flags mark where the quick reader stops. A count of 18 digits is taken, while
// 1000000000000000000, with 19, is handed over although it fits in 64 bits. The rows holding a
// null or an array are false as well. Row names become gtest names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, EventText,
    ::testing::Values(
        // valid: the shapes the API sends
        text_row{"text_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"안녕 🙂"}})", true},
        text_row{"sorted_keys", R"({"delta":{"text":"a","type":"text_delta"},"index":12,"type":"content_block_delta"})", true},
        text_row{"simple_escapes", R"({"type":"x","delta":{"text":"\"q\" \\ \/ \b\f\n\r\t"}})", true},
        text_row{"tool_start", R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_1","name":"read_file","input":{}}})", true},
        text_row{"input_delta", R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"pa"}})", true},
        text_row{"message_start", R"({"type":"message_start","message":{"id":"m","content":[],"stop_reason":null,"usage":{"input_tokens":25,"cache_read_input_tokens":0,"output_tokens":1}}})", false},
        text_row{"message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":15}})", false},
        text_row{"error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", true},
        text_row{"spaces", " \r\n{ \"type\" :\t\"ping\" , \"n\" : 0 }\n ", true},
        // edge: escapes only nlohmann decodes, repeated members, decoys, numbers at the edges
        text_row{"unicode_escapes", R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"\u00e9\ud83d\ude00"}})", false},
        text_row{"escaped_key", R"({"typ\u0065":"ping","ty\/pe2":"x"})", false},
        text_row{"slash_key", R"({"ty\/pe":"ping"})", true},
        text_row{"repeated_object", R"({"type":"error","error":{"message":"a"},"error":{"type":"x"}})", true},
        text_row{"repeated_wrong_type", R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"a","text":5}})", true},
        text_row{"repeated_then_scalar", R"({"type":"message_start","message":{"usage":{"input_tokens":3}},"message":"m"})", true},
        text_row{"type_then_null", R"({"type":"ping","type":null})", false},
        text_row{"delta_not_object", R"({"type":"content_block_delta","delta":"text_delta"})", true},
        text_row{"decoy_nesting", R"({"type":"message_start","message":{"content":{"usage":{"input_tokens":5}},"usage":{"input_tokens":3,"output_tokens":{"n":1}}}})", true},
        text_row{"decoy_in_array", R"({"x":[{"type":"error"}],"error":[{"message":"m"}]})", false},
        text_row{"wrong_types", R"({"type":"content_block_start","content_block":{"type":"tool_use","id":7,"name":["n"]}})", false},
        text_row{"counts_18_digits", R"({"usage":{"output_tokens":999999999999999999}})", true},
        text_row{"counts_19_digits", R"({"usage":{"output_tokens":1000000000000000000}})", false},
        text_row{"counts_max", R"({"usage":{"output_tokens":18446744073709551615}})", false},
        text_row{"counts_over_max", R"({"usage":{"output_tokens":18446744073709551616}})", false},
        text_row{"counts_signed_float", R"({"message":{"usage":{"input_tokens":-0,"output_tokens":-3,"cache_read_input_tokens":1.0,"cache_creation_input_tokens":2e1}}})", false},
        text_row{"count_zero", R"({"usage":{"output_tokens":0}})", true},
        text_row{"deep", deep, false},
        text_row{"empty_object", "{}", true},
        // invalid or no object: no fields either way
        text_row{"leading_zero", R"({"usage":{"output_tokens":007}})", false},
        text_row{"lone_surrogate", R"({"type":"\ud800"})", false},
        text_row{"bad_escape", R"({"type":"\x"})", false},
        text_row{"raw_tab", "{\"type\":\"a\tb\"}", false},
        text_row{"cut_character", "{\"type\":\"\xEC\x95\"}", false},
        text_row{"overlong", "{\"type\":\"\xC0\xAF\"}", false},
        text_row{"surrogate_bytes", "{\"type\":\"\xED\xA0\x80\"}", false},
        text_row{"bom", "\xEF\xBB\xBF{\"type\":\"ping\"}", false},
        text_row{"trailing_text", R"({"type":"ping"} x)", false},
        text_row{"two_objects", R"({"type":"ping"}{})", false},
        text_row{"trailing_nul", std::string("{\"type\":\"ping\"}\0", 16), false},
        text_row{"comment", R"({"type":"ping"/**/})", false},
        text_row{"cut_off", R"({"type":"content_block_delta","delta":{"type":"text_del)", false},
        text_row{"top_array", R"([{"type":"error"}])", false},
        text_row{"top_string", R"("ping")", false},
        text_row{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventFields, ReadTheLastValueOfEachMemberAndOnlyTypesTheReaderUses) {
  // The same reader serves the five reads below, so each one must also clear what the read before
  // it left behind.
  event_reader reader;
  const event_fields& start = reader.read(
      R"({"type":"message_start","message":{"usage":{"input_tokens":3,"output_tokens":1.0,"cache_read_input_tokens":-1},
          "usage":{"input_tokens":4,"cache_creation_input_tokens":18446744073709551615}}})");
  EXPECT_EQ(start.type, "message_start");
  // The message holds two usage objects and the later one replaces the earlier as a whole, so 4
  // counts and not 3.
  EXPECT_EQ(start.start_input, 4u);
  // The output count 1.0 stood only in the replaced object, and a float is not taken as a count in
  // any case. The cache read of -1 goes the same way.
  EXPECT_EQ(start.start_output, std::nullopt);
  EXPECT_EQ(start.start_cache_read, std::nullopt);
  // This is 2^64 - 1, the largest unsigned 64-bit value, and must arrive without wrapping or
  // rounding.
  EXPECT_EQ(start.start_cache_creation, 18446744073709551615u);

  // The type comes after the delta here, so the reader can't rely on knowing the event's type
  // before it meets the text. The repeated text member keeps its last value, not the emoji.
  const event_fields& delta = reader.read(R"({"delta":{"type":"text_delta","text":"\ud83d\ude00","text":"끝"},"type":"content_block_delta"})");
  EXPECT_EQ(delta.type, "content_block_delta");
  EXPECT_EQ(delta.delta_text, "끝");
  // The second delta is a number and replaces the object before it, so the text "a" must go as
  // well.
  EXPECT_EQ(reader.read(R"({"delta":{"text":"a"},"delta":7})").delta_text, std::nullopt);
  // The object replaces the string "ping", and the type nested inside it must not be mistaken for
  // the event's own.
  EXPECT_EQ(reader.read(R"({"type":"ping","type":{"type":"x"}})").type, std::nullopt);
  // The object itself is complete, but text follows it. The fields already read must be dropped,
  // leaving the same result as for an event without members.
  EXPECT_EQ(reader.read(R"({"type":"ping"} x)"), event_fields{});
}

// Events put together from the members the reader knows, values of every JSON type (some
// nested, some repeated, some with escapes), spacing, and now and then a cut or a changed byte.
class event_maker {
 public:
  explicit event_maker(unsigned seed) : random_(seed) {}

  std::string make() {
    std::string text = object(0);
    // JSON allows white space around the object, so this alone keeps a valid event valid.
    if (pick(8) == 0) text = " \n" + text + "\r\n";
    // The new length runs from 0 to the full size, so a cut may empty the text or leave it whole.
    // It counts bytes and can split a Korean character.
    if (pick(10) == 0) text.resize(pick(text.size() + 1));
    // The emptiness check must come first, since the cut above may leave nothing to index. The
    // literal has 15 characters, and index 15 is its closing NUL, so a NUL byte is among the
    // replacements.
    if (pick(10) == 0 && !text.empty()) text[pick(text.size())] = "{}[]\":,\\0-.e \x80\xff"[pick(16)];
    return text;
  }

 private:
  // Gives 0 to n - 1, each equally likely. n must be at least 1: with 0, n - 1 wraps to the
  // largest size_t and the result is no use as an index.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  std::string space() { return pick(6) == 0 ? std::string(" \t\n\r").substr(pick(4), 1) : ""; }

  std::string object(int depth) {
    static const char* keys[] = {"type", "delta", "content_block", "message", "usage", "error", "text", "partial_json",
                                 "stop_reason", "id", "name", "input_tokens", "output_tokens", "cache_read_input_tokens",
                                 "cache_creation_input_tokens", "index", "typ\\u0065", "x"};
    std::string out = "{" + space();
    // Gives 0 to 4 members, so empty objects occur at each level.
    const std::size_t members = pick(5);
    for (std::size_t i = 0; i < members; ++i) {
      if (i > 0) out += "," + space();
      out += std::string("\"") + keys[pick(std::size(keys))] + "\"" + space() + ":" + space() + value(depth) + space();
    }
    return out + "}";
  }

  std::string value(int depth) {
    // These are JSON source texts with their quotes, not decoded values. The last is a lone
    // surrogate and makes the event invalid, as 01 does among the numbers, so broken events also
    // come up without a cut.
    static const char* strings[] = {"\"content_block_delta\"", "\"text_delta\"", "\"input_json_delta\"", "\"tool_use\"",
                                    "\"message_start\"", "\"message_delta\"", "\"error\"", "\"content_block_start\"",
                                    "\"\"", "\"안녕 🙂\"", "\"a\\\"b\\\\c\\/\\n\"", "\"\\u00e9\\ud83d\\ude00\"", "\"\\ud800\""};
    static const char* numbers[] = {"0", "7", "-0", "-3", "1.5", "2e3", "999999999999999999", "1000000000000000000",
                                    "18446744073709551615", "18446744073709551616", "01"};
    static const char* others[] = {"null", "true", "false", "[]", "[{\"type\":\"error\"}]"};
    // The fourth choice, a nested object, is open only below depth 3. From object(0) that allows
    // four levels of braces at the most, and the recursion ends.
    switch (pick(depth < 3 ? 4 : 3)) {
      case 0: return strings[pick(std::size(strings))];
      case 1: return numbers[pick(std::size(numbers))];
      case 2: return others[pick(std::size(others))];
      default: return object(depth + 1);
    }
  }

  // One engine feeds all the choices, so an added or removed pick() changes each text after it.
  std::mt19937 random_;
};

TEST(EventFields, GeneratedEventsReadAsTheWholeDocument) {
  // The fixed seed repeats the same texts from run to run of one build. Another compiler or
  // standard library may give others, since neither the distribution's algorithm nor the order in
  // which + evaluates its operands is fixed by the language.
  event_maker maker(20261214);
  std::size_t plain = 0, handed_over = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = maker.make();
    (agrees(text, text) ? plain : handed_over) += 1;
    // Stops at the first bad text, which agrees() prints as its message, instead of reporting the
    // same fault thousands of times.
    if (::testing::Test::HasFailure()) break;
  }
  // Both readers were reached: the generator is not all plain or all odd.
  EXPECT_GT(plain, 1000u);
  // Out of 20000 texts, each path must get more than 5 percent. A change to the odds in
  // event_maker that starves one of them fails here.
  EXPECT_GT(handed_over, 1000u);
}

}  // namespace
}  // namespace corvane::api
