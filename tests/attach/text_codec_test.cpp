/*
 * Checks how attached files become UTF-8 text, which ones are refused, and where long text is cut.
 * The parameterised cases write raw bytes to a temporary file and call read_text_file, comparing
 * either the decoded string or the error. The format test goes through read_attachment instead, so
 * its expected texts carry the heading line or a message chosen for the format. The last test
 * gives truncate_text strings in memory, with no file involved.
 */
#include <gtest/gtest.h>

#include "attach/attach.hpp"
#include "attach/text_codec.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::testing::temp_dir;
using corvane::testing::write_file;

constexpr std::string_view refused = "글 파일이 아니거나 너무 커요(200KB 초과)";

struct decode_case {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  std::string bytes;
  std::string text;  // empty with `is_refused` for the zero-byte refusal
  bool is_refused = false;
};

class text_decoding : public ::testing::TestWithParam<decode_case> {};

TEST_P(text_decoding, follows_the_marks_and_replaces_bad_input) {
  const auto& c = GetParam();
  temp_dir dir;
  write_file(dir / "t.txt", c.bytes);
  const auto text = corvane::read_text_file(dir / "t.txt");
  // The ASSERT in each branch ends the case before error() or the dereference is used on the wrong
  // state.
  if (c.is_refused) {
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), refused);
  } else {
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, c.text);
  }
}

using namespace std::string_literals;
// Byte strings with embedded zeros need the s suffix, since a plain literal would end at the first
// zero. Literals such as "\xFF" "b" are split because b would otherwise be read as another hex
// digit. In utf16le_pair the units D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 =
// U+1F600, four bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    attach, text_decoding,
    ::testing::Values(
        decode_case{"plain_utf8", "한글 text\n", "한글 text\n"},
        decode_case{"utf8_mark_dropped", "\xEF\xBB\xBFhi", "hi"},
        decode_case{"utf8_mark_only", "\xEF\xBB\xBF", ""},
        decode_case{"invalid_byte_replaced", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        decode_case{"cut_sequence_is_one_replacement", "a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},
        decode_case{"encoded_surrogate_is_three", "\xED\xA0\x80",
                    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        decode_case{"nul_refused", "a\0b"s, "", true},
        decode_case{"nul_after_utf8_mark_refused", "\xEF\xBB\xBF\0"s, "", true},
        decode_case{"utf16_without_mark_refused", "A\0B\0"s, "", true},
        decode_case{"utf16le", "\xFF\xFE" "A\0\x5C\xD5"s, "A한"},
        decode_case{"utf16le_pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        decode_case{"utf16le_lone_high_surrogate", "\xFF\xFE\x3D\xD8" "B\0"s, "\xEF\xBF\xBD" "B"},
        decode_case{"utf16le_lone_low_surrogate", "\xFF\xFE\x00\xDE"s, "\xEF\xBF\xBD"},
        decode_case{"utf16le_odd_byte_ignored", "\xFF\xFE" "A\0B"s, "A"},
        decode_case{"utf16le_mark_only", "\xFF\xFE", ""},
        decode_case{"utf16le_keeps_nul_units", "\xFF\xFE\0\0"s, "\0"s},
        decode_case{"big_endian_mark_is_utf8_bytes", "\xFE\xFFhi", "\xEF\xBF\xBD\xEF\xBF\xBDhi"}),
    [](const auto& info) { return std::string(info.param.label); });

// A document in a format that is not read is refused for what it is, not as a text file that
// is too big; the same name holding text (a web page saved as .doc) is still read.
TEST(text_codec, documents_in_formats_not_read_are_named) {
  temp_dir dir;
  const std::string compound = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"s;
  const std::string zip = "PK\x03\x04\x14\0\0\0"s + "mimetypeapplication/vnd.oasis.opendocument.text";
  struct row {
    const char* name;
    std::string bytes;
    std::string outcome;
  };
  // big.odp exceeds 200KB, yet its format message must win over the size refusal.
  const row rows[] = {
      {"report.doc", compound, "error: 예전 워드 파일(.doc)은 읽지 못해요. docx로 저장한 파일을 주면 읽을 수 있어요"},
      {"BUDGET.XLS", compound, "error: 예전 엑셀 파일(.xls)은 읽지 못해요. xlsx로 저장한 파일을 주면 읽을 수 있어요"},
      {"memo.odt", zip, "error: OpenDocument 파일(.odt)은 읽지 못해요. docx로 저장한 파일을 주면 읽을 수 있어요"},
      {"big.odp", zip + std::string(210'000, 'x'),
       "error: OpenDocument 파일(.odp)은 읽지 못해요. pptx로 저장한 파일을 주면 읽을 수 있어요"},
      {"page.doc", "<html><body>웹 문서</body></html>", "[붙인 파일: page.doc]\n<html><body>웹 문서</body></html>"},
      {"data.bin", compound, "error: " + std::string(refused)},
  };
  for (const auto& r : rows) {
    write_file(dir / r.name, r.bytes);
    const auto block = corvane::read_attachment(dir / r.name);
    // Text and error are folded into one string, so a wrong kind of outcome also shows as a
    // mismatch.
    EXPECT_EQ(block ? (*block)["text"].get<std::string>() : "error: " + block.error(), r.outcome) << r.name;
  }
}

TEST(text_codec, cut_counts_characters_not_bytes) {
  using corvane::attach::truncate_text;
  const std::string note = "\n…(너무 길어서 여기까지만 넣었어요)";
  // Counted in UTF-8 bytes: 14 Hangul syllables and the ellipsis take 45, the newline, parentheses
  // and spaces 6.
  EXPECT_EQ(note.size(), 51u);
  const std::string ascii(60'000, 'a');
  // Exactly 60,000 characters pass unchanged; one more brings the cut and the note, which is added
  // beyond the limit.
  EXPECT_EQ(truncate_text(ascii), ascii);
  EXPECT_EQ(truncate_text(ascii + "b"), ascii + note);

  std::string hangul;
  for (int i = 0; i < 60'000; ++i) hangul += "한";
  EXPECT_EQ(truncate_text(hangul), hangul);
  EXPECT_EQ(truncate_text(hangul + "\xF0\x9F\x98\x80"), hangul + note);
  // The cut never splits a four-byte character.
  std::string emoji;
  // 60,001 characters of four bytes make 240,004 bytes, of which the first 240,000 stay.
  for (int i = 0; i < 60'001; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(truncate_text(emoji), emoji.substr(0, 240'000) + note);
  EXPECT_EQ(truncate_text(""), "");
}

}  // namespace
