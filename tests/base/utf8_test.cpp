/*
 * Checks the UTF-8 helpers against tables of byte strings: decoding, strict validation, lossy
 * repair, encoding, white space, cutting by bytes or characters, and lower-casing. The decoder is
 * pinned down first by explicit rows, and validation is then compared with it over a large set of
 * generated bytes, since the two apply the byte rules separately. Cuts and counts are expected to
 * work on whole characters, and an invalid sequence must never be taken for white space.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/utf8.hpp"

namespace utf8 = corvane::utf8;

namespace {

// Builds the expected bytes with append_utf8, which has its own round-trip test below.
std::string encoded(std::u32string_view scalars) {
  std::string out;
  for (char32_t c : scalars) utf8::append_utf8(out, c);
  return out;
}

}  // namespace

// Each row: the bytes, whether they are strictly valid, and the scalars they decode to with one
// U+FFFD per maximal invalid subpart. lossy must give exactly those scalars re-encoded.
TEST(utf8, decodes_valid_text_and_replaces_each_maximal_invalid_subpart) {
  struct Row {
    std::string_view bytes;
    bool valid;
    std::u32string_view scalars;
  };
  constexpr char32_t R = 0xFFFD;
  const std::u32string r1{R}, r2{R, R}, r3{R, R, R}, r4{R, R, R, R};
  // E0 needs a second byte from A0 to BF, so in E0 80 AF no two bytes belong together and three
  // replacements result, while E2 82 is a good start cut short and gives one. Literals such as
  // "\xE2\x82" "A" are split because a hex escape would otherwise swallow the following hex digit.
  const Row rows[] = {
      {"", true, U""},
      {"A", true, U"A"},
      {"\xC2\x80", true, U"\u0080"},
      {"\xDF\xBF", true, U"\u07FF"},
      {"\xE0\xA0\x80", true, U"\u0800"},
      {"\xED\x9F\xBF", true, U"\uD7FF"},
      {"\xEE\x80\x80", true, U"\uE000"},
      {"\xEF\xBF\xBD", true, U"\uFFFD"},
      {"\xEF\xBF\xBF", true, U"\uFFFF"},
      {"\xED\x95\x9C\xEA\xB8\x80", true, U"\uD55C\uAE00"},
      {"\xF0\x90\x80\x80", true, U"\U00010000"},
      {"\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
      // Overlong forms: the lead or second byte is already out of range, so byte by byte.
      {"\xC0\xAF", false, r2},
      {"\xC1\xBF", false, r2},
      {"\xE0\x80\xAF", false, r3},
      {"\xE0\x9F\xBF", false, r3},
      {"\xF0\x8F\xBF\xBF", false, r4},
      // Surrogates and values past U+10FFFF.
      {"\xED\xA0\x80", false, r3},
      {"\xED\xBF\xBF", false, r3},
      {"\xF4\x90\x80\x80", false, r4},
      {"\xF5\x80\x80\x80", false, r4},
      {"\xFF\xFE", false, r2},
      // Lone continuation bytes.
      {"\x80", false, r1},
      {"\x80\xBF", false, r2},
      {"a\x80z", false, U"a\uFFFDz"},
      // A cut sequence is one replacement, whatever follows it.
      {"\xC2", false, r1},
      {"\xE2\x82", false, r1},
      {"\xF0\x9F\x98", false, r1},
      {"\xED\x95", false, r1},
      {"\xED\x95z", false, U"\uFFFDz"},
      {"\xE2\x82" "A", false, U"\uFFFDA"},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", false, U"\uFFFD\U0001F600"},
      {"\xE2\x82\xC2\xA0", false, U"\uFFFD\u00A0"},
      {"a\xFF" "b\xE2\x82\xAC", false, U"a\uFFFDb\u20AC"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)));
    EXPECT_EQ(utf8::is_valid(row.bytes), row.valid);
    std::u32string got;
    // next_scalar moves i forward itself, hence no increment here. It has to consume at least one
    // byte even on invalid input, or the loop would not end.
    for (std::size_t i = 0; i < row.bytes.size();) got += utf8::next_scalar(row.bytes, i);
    EXPECT_EQ(got, row.scalars);
    // The repaired text can be longer than the input: the two bytes E2 82 become the three bytes
    // EF BF BD.
    EXPECT_EQ(utf8::lossy(row.bytes), encoded(row.scalars));
  }
}

TEST(utf8, validation_looks_past_long_ascii_stretches) {
  // 37 is four blocks of eight plus five, so the character under test does not start on a multiple
  // of eight.
  const std::string ascii(37, 'x');
  EXPECT_TRUE(utf8::is_valid(ascii + "\xEA\xB0\x80" + ascii));
  EXPECT_FALSE(utf8::is_valid(ascii + "\xEA\xB0" + ascii));
  EXPECT_EQ(utf8::lossy(ascii + "\xC0" + ascii), ascii + "\xEF\xBF\xBD" + ascii);
}

TEST(utf8, validity_matches_the_lossy_decoder) {
  const std::string samples[] = {"plain ascii long enough for the fast path", "한글",
                                 "\xC0\xAF", "\xF4\x90\x80\x80", "abcdefgh\x80", "\xF0\x9F\x98"};
  // Text that already contains a real U+FFFD is valid and comes back unchanged, so comparing with
  // the input is a sound test of validity.
  for (const auto& s : samples) EXPECT_EQ(utf8::is_valid(s), utf8::lossy(s) == s) << s;
}

// Validation follows its own byte rules (it never builds the scalar): for every lead byte, with
// the bytes that sit on the edges of the second byte's ranges after it, at every length, it must
// agree with the decoder.
TEST(utf8, validity_agrees_with_the_decoder_for_every_lead_byte) {
  // Decodes from the front and gives up at the first invalid sequence; an empty string counts as
  // whole.
  const auto decodes_whole = [](std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
      if (const auto sc = utf8::decode(s.substr(i)); sc.valid) i += sc.size; else return false;
    return true;
  };
  // The values sit on both sides of each limit: 7F/80 and BF/C0 bound continuation bytes, 9F/A0
  // separates the ranges after E0 and ED, and 8F/90 those after F0 and F4.
  const unsigned char second[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  const unsigned char later[] = {0x41, 0x80, 0xBF, 0xC0};
  for (unsigned lead = 0; lead < 256; ++lead)
    for (unsigned char b1 : second)
      for (unsigned char b2 : later)
        for (unsigned char b3 : later) {
          const char bytes[] = {char(lead), char(b1), char(b2), char(b3)};
          // The length is passed explicitly because the bytes may include 0x00, which would end a
          // plain C string early.
          for (std::size_t n = 1; n <= 4; ++n) {
            // After eight ASCII bytes too, where the fast path hands over.
            for (const std::string& s : {std::string(bytes, n), "abcdefgh" + std::string(bytes, n)})
              ASSERT_EQ(utf8::is_valid(s), decodes_whole(s)) << ::testing::PrintToString(s);
          }
        }
}

TEST(utf8, append_round_trips_at_every_length_edge) {
  const std::pair<char32_t, std::size_t> edges[] = {
      {0x0, 1},    {0x7F, 1},   {0x80, 2},    {0x7FF, 2},    {0x800, 3},
      {0xD7FF, 3}, {0xE000, 3}, {0xFFFF, 3},  {0x10000, 4},  {0x10FFFF, 4}};
  for (auto [cp, size] : edges) {
    SCOPED_TRACE(static_cast<std::uint32_t>(cp));
    // The leading character shows that append_utf8 adds to the string rather than replacing it;
    // the size check and the decode below both allow for it.
    std::string out = "<";
    utf8::append_utf8(out, cp);
    ASSERT_EQ(out.size(), 1 + size);
    const utf8::Scalar back = utf8::decode(std::string_view(out).substr(1));
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(static_cast<std::uint32_t>(back.cp), static_cast<std::uint32_t>(cp));
    EXPECT_EQ(back.size, size);
  }
}

TEST(utf8, white_space_is_trimmed_and_removed_only_as_whole_valid_characters) {
  // U+3000 ideographic space, U+00A0 no-break space, U+2003 em space; U+200B is not White_Space.
  EXPECT_EQ(utf8::trim(" \xE3\x80\x80" "a b\xC2\xA0\n"), "a b");
  EXPECT_EQ(utf8::trim_end(" a\t\xE2\x80\x83"), " a");
  EXPECT_EQ(utf8::trim("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
  EXPECT_EQ(utf8::trim(" \t\r\n"), "");
  EXPECT_EQ(utf8::trim(" \t\r\n\u3000a b\u00A0\u2003"), "a b");
  EXPECT_EQ(utf8::trim(" \t\u3000 report 2024\u00A0\n"), "report 2024");
  EXPECT_EQ(utf8::trim_end("\tx\t\r"), "\tx");
  EXPECT_EQ(utf8::trim("\u3000\u3000"), "");
  EXPECT_TRUE(utf8::is_blank("\u3000 \n"));
  EXPECT_TRUE(utf8::is_blank(""));
  EXPECT_FALSE(utf8::is_blank("\u200B"));
  // Invalid bytes are not white space and are never stepped over.
  EXPECT_EQ(utf8::trim("\xC2 x \x80"), "\xC2 x \x80");
  // The blanks and the em space E2 80 83 go, while FF and the cut E2 82 stay, although the latter
  // begins with the same lead byte as the em space.
  EXPECT_EQ(utf8::remove_spaces("a \xFF\xE2\x80\x83" "b\xE2\x82 "), "a\xFF" "b\xE2\x82");
  EXPECT_EQ(utf8::remove_spaces("a b\u3000c\u2003d"), "abcd");
  // C2 also starts the no-break space C2 A0, but on its own it is an invalid byte, not a blank.
  EXPECT_FALSE(utf8::is_blank("\xC2"));
  // The argument is a code point, not a byte: U+0085 is the next-line control.
  EXPECT_TRUE(utf8::is_white_space(0x85));
  EXPECT_FALSE(utf8::is_white_space(0x200B));
}

TEST(utf8, byte_prefix_never_splits_a_character) {
  const std::string text = "ab한";  // 2 + 3 bytes
  // The three-byte character occupies bytes 2 to 4, so limits of 3 and 4 both fall back to 2.
  const std::pair<std::size_t, std::string_view> rows[] = {
      {100, "ab한"}, {5, "ab한"}, {4, "ab"}, {3, "ab"}, {2, "ab"}, {1, "a"}, {0, ""}};
  for (auto [max_bytes, want] : rows) EXPECT_EQ(utf8::prefix_bytes(text, max_bytes), want) << max_bytes;
}

TEST(utf8, characters_are_counted_and_cut_as_scalars) {
  EXPECT_EQ(utf8::char_count(""), 0u);
  EXPECT_EQ(utf8::char_count("a한\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(utf8::char_count("\xE2\x82z"), 2u);  // a cut sequence counts as one replacement
  // Three characters here take 1 + 3 + 4 = 8 bytes.
  EXPECT_EQ(utf8::prefix_chars("a한\xF0\x9F\x98\x80" "b", 3), "a한\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8::prefix_chars("ab", 5), "ab");
}

TEST(utf8, lines_collapse_white_space_and_mark_a_cut) {
  struct row {
    const char* name;
    std::string_view in;
    std::size_t max_chars;
    std::string_view collapsed;
    std::string_view shortened;
  };
  // The limit applies to the collapsed text and does not count the mark: at 3, "한글 text" keeps two
  // syllables and the blank, then gains "…", four characters in all. Text of exactly the limit, 7
  // here, gets no mark.
  const row rows[] = {
      {"runs become one blank", " a \t\n b\u3000\u3000c ", 10, "a b c", "a b c"},
      {"only white space", " \u3000\n", 10, "", ""},
      {"exactly the limit", "한글 text", 7, "한글 text", "한글 text"},
      {"cut by characters", "한글 text", 3, "한글 text", "한글 …"},
      {"cut at zero", "abc", 0, "abc", "…"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(utf8::collapse_spaces(r.in), r.collapsed);
    EXPECT_EQ(utf8::shorten_line(r.in, r.max_chars), r.shortened);
  }
}

TEST(utf8, lower_casing_covers_all_scripts_and_the_context_rules) {
  struct row { const char* name; std::string in; std::string out; };
  // Lower-casing can change the length and depends on neighbours: İ (two bytes) becomes i plus
  // U+0307 (three bytes), and a sigma that ends a word takes its final form, but one standing
  // alone does not.
  const row rows[] = {
      {"ascii", "Report.TXT", "report.txt"},
      {"ascii keys", "Ctrl + ENTER", "ctrl + enter"},
      {"latin", "ÄÖÜ Straße", "äöü straße"},
      {"cyrillic", "ПРИВЕТ", "привет"},
      {"korean unchanged", "보고서", "보고서"},
      {"final sigma", "ΟΔΟΣ", "οδος"},
      {"final sigma before a blank", "ΟΔΟΣ ΚΑΛΟΣ", "οδος καλος"},
      {"middle sigma", "ΣΑ", "σα"},
      {"lone sigma", "Σ", "σ"},
      {"dotted capital I", "İ", "i\u0307"},
      {"fullwidth", "ＡＢ", "ａｂ"},
      {"invalid byte replaced", "A\xFF한", "a\uFFFD한"},
  };
  for (const auto& r : rows) EXPECT_EQ(utf8::to_lower(r.in), r.out) << r.name;
}
