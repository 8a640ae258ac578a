/*
 * Checks the utf8_ functions for lossy repair, byte-limited prefixes, lower-casing and white space
 * removal. Each takes text and is compared with a literal result, so malformed bytes, multi-byte
 * blanks and length-changing case mappings are covered by example.
 */
#include "base/utf8_text.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Utf8Lossy, KeepsValidTextAndReplacesEachInvalidSubpart) {
  struct row { const char* name; std::string in; std::string out; };
  // ED accepts a second byte only up to 9F, so ED A0 80 is rejected byte by byte, while the cut ED
  // 95 is one replacement.
  const row rows[] = {
      {"ascii", "plain", "plain"},
      {"korean", "한글", "한글"},
      {"lone continuation", "a\x80z", "a\uFFFDz"},
      {"truncated three-byte", "\xED\x95", "\uFFFD"},
      {"truncated then ascii", "\xED\x95z", "\uFFFDz"},
      {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"too high", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& r : rows) EXPECT_EQ(utf8_lossy(r.in), r.out) << r.name;
}

TEST(Utf8Prefix, NeverSplitsACharacter) {
  std::string text = "ab한";  // 2 + 3 bytes
  EXPECT_EQ(utf8_prefix(text, 5), "ab한");
  // Bytes 3 and 4 would fall inside the Korean character, so the prefix stops at 2.
  EXPECT_EQ(utf8_prefix(text, 4), "ab");
  EXPECT_EQ(utf8_prefix(text, 3), "ab");
  EXPECT_EQ(utf8_prefix(text, 2), "ab");
  EXPECT_EQ(utf8_prefix(text, 100), text);
}

TEST(Utf8Lower, LowersAllScripts) {
  struct row { const char* name; std::string in; std::string out; };
  const row rows[] = {
      {"ascii", "Report.TXT", "report.txt"},
      {"latin", "ÄÖÜ Straße", "äöü straße"},
      {"cyrillic", "ПРИВЕТ", "привет"},
      {"korean unchanged", "보고서", "보고서"},
      {"final sigma", "ΟΔΟΣ", "οδος"},
      {"middle sigma", "ΣΑ", "σα"},
      {"dotted capital I", "İ", "i\u0307"},
      {"fullwidth", "ＡＢ", "ａｂ"},
  };
  for (const auto& r : rows) EXPECT_EQ(utf8_lower(r.in), r.out) << r.name;
}

TEST(Utf8Spaces, TrimAndRemoveUseUnicodeWhiteSpace) {
  // U+3000 and U+00A0 go with the ASCII blanks; the inner blank stays.
  EXPECT_EQ(utf8_trim(" \t\u3000 report 2024\u00A0\n"), "report 2024");
  EXPECT_EQ(utf8_trim("\u3000"), "");
  EXPECT_EQ(utf8_remove_spaces("a b\u3000c\u2003d"), "abcd");
}

}  // namespace
}  // namespace corvane
