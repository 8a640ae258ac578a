/*
 * Feeds short Markdown texts to parse_markdown, parse_runs and xml_escape and compares each whole
 * result with the value written beside it. The block tests share Case and expect_blocks; the run
 * and escaping tests keep tables of their own because they compare other types. The cases do not
 * depend on one another.
 */
#include <gtest/gtest.h>

#include "docgen/markdown.hpp"

namespace {

using namespace corvane::docgen;

// Gives one run even for empty text, so text that yields no run is expected as {}, not plain("").
Runs plain(std::string text) { return {{std::move(text), false}}; }
Runs bold(std::string text) { return {{std::move(text), true}}; }

struct Case {
  const char* name;
  std::string_view text;
  std::vector<MdBlock> blocks;
};

// Compares the full block list, so an extra block fails too. EXPECT lets the remaining cases run.
void expect_blocks(const Case& c) {
  EXPECT_EQ(parse_markdown(c.text), c.blocks) << c.name;
}

TEST(markdown, headings) {
  const Case cases[] = {
      {"hash space word", "# 제목", {Heading{1, plain("제목")}}},
      {"four hashes cap at three", "#### Deep", {Heading{3, plain("Deep")}}},
      {"lone hash is a paragraph", "#", {Paragraph{plain("#")}}},
      {"no space needed", "#Word", {Heading{1, plain("Word")}}},
      {"hashes then blanks", "##   ", {Paragraph{plain("##")}}},
      {"bold inside", "## 결과 **요약**", {Heading{2, Runs{{"결과 ", false}, {"요약", true}}}}},
  };
  for (const auto& c : cases) expect_blocks(c);
}

TEST(markdown, bullets_and_levels) {
  // The levels fit the count of leading blank bytes, halved and rounded down: one gives 0, two
  // give 1, five give 2. U+3000 is three bytes in UTF-8, so it gives 1.
  const Case cases[] = {
      {"hyphen", "- a", {Bullet{0, plain("a")}}},
      {"star", "* a", {Bullet{0, plain("a")}}},
      {"dot", "\xE2\x80\xA2 a", {Bullet{0, plain("a")}}},
      {"one space is level 0", " - a", {Bullet{0, plain("a")}}},
      {"two spaces", "  - a", {Bullet{1, plain("a")}}},
      {"two tabs", "\t\t- a", {Bullet{1, plain("a")}}},
      {"five spaces", "     - a", {Bullet{2, plain("a")}}},
      {"ideographic space weighs three bytes", "\xE3\x80\x80- a", {Bullet{1, plain("a")}}},
      {"hyphen without space", "-a", {Paragraph{plain("-a")}}},
      {"hyphen alone", "- ", {Paragraph{plain("-")}}},
      {"item text trimmed", "-    a  ", {Bullet{0, plain("a")}}},
  };
  for (const auto& c : cases) expect_blocks(c);
}

TEST(markdown, numbered_items) {
  // Three digits still make a number, four leave a paragraph, and the dot must be followed by a
  // blank.
  const Case cases[] = {
      {"parenthesis", "12) 둘", {Numbered{12, plain("둘")}}},
      {"dot", "3. 셋", {Numbered{3, plain("셋")}}},
      {"leading zeros", "007. x", {Numbered{7, plain("x")}}},
      {"four digits", "1234. x", {Paragraph{plain("1234. x")}}},
      {"dot at end", "12.", {Paragraph{plain("12.")}}},
      {"no space", "1.x", {Paragraph{plain("1.x")}}},
  };
  for (const auto& c : cases) expect_blocks(c);
}

TEST(markdown, lines_and_paragraphs) {
  const Case cases[] = {
      {"empty", "", {}},
      {"blank", " \n\t\n\xE3\x80\x80", {}},
      {"two lines stay two paragraphs", "a\r\nb\n", {Paragraph{plain("a")}, Paragraph{plain("b")}}},
      {"one character", "x", {Paragraph{plain("x")}}},
      {"no-break spaces trimmed", "\xC2\xA0x\xC2\xA0", {Paragraph{plain("x")}}},
  };
  for (const auto& c : cases) expect_blocks(c);
}

TEST(markdown, tables) {
  // A separator row is dropped even when its cells hold a single dash or colon. Short rows gain
  // empty cells up to the widest row. Cells are trimmed before the markers go, so the blanks
  // inside "** y **" survive.
  const Case cases[] = {
      {"header, separator, two rows",
       "| 이름 | 점수 |\n|:---|---:|\n| 김 | 90 |\n| 이 | 85 |",
       {Table{{{"이름", "점수"}, {"김", "90"}, {"이", "85"}}}}},
      {"table then heading", "|a|\n# H", {Table{{{"a"}}}, Heading{1, plain("H")}}},
      {"blank line splits tables", "|a|\n\n|b|", {Table{{{"a"}}}, Table{{{"b"}}}}},
      {"rows padded to the widest", "|a|b|\n|1|2|3|4|", {Table{{{"a", "b", "", ""}, {"1", "2", "3", "4"}}}}},
      {"adjacent bars give an empty cell", "|a||b|", {Table{{{"a", "", "b"}}}}},
      {"markers removed after trimming", "| **x** | ** y ** |", {Table{{{"x", " y "}}}}},
      {"bars around spaces", "|   |", {Table{{{""}}}}},
      {"dash cells are a separator", "|a|\n| - | : |\n|b|", {Table{{{"a"}, {"b"}}}}},
      {"only separators", "|---|\n|:-:|", {}},
      {"indented rows", "  | a |", {Table{{{"a"}}}}},
  };
  for (const auto& c : cases) expect_blocks(c);
}

TEST(markdown, runs) {
  struct RunCase {
    const char* name;
    std::string_view text;
    Runs runs;
  };
  // One or three markers, an odd count, leave the whole text literal. Empty runs are left out, so
  // "****" gives none.
  const RunCase cases[] = {
      {"plain bold plain", "a **b** c", Runs{{"a ", false}, {"b", true}, {" c", false}}},
      {"bold alone", "**b**", bold("b")},
      {"single marker stays", "a ** b", plain("a ** b")},
      {"empty", "", {}},
      {"two markers only", "****", {}},
      {"three markers", "**a**b**", plain("**a**b**")},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_runs(c.text), c.runs) << c.name;
}

TEST(markdown, xml_escape) {
  struct EscapeCase {
    const char* name;
    std::string_view text;
    std::string_view escaped;
  };
  // The length 8 takes in the embedded NUL and the literal's own terminating one; both must go.
  // Literals are split after hex escapes where a following b or c would be read as another hex
  // digit.
  const EscapeCase cases[] = {
      {"markup characters", "<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
      {"line feed dropped, tab kept", "a\tb\n", "a\tb"},
      {"carriage return and controls dropped", std::string_view("a\r\x01\x1f" "b\0c", 8), "abc"},
      {"DEL and non-ASCII kept", "\x7f한글", "\x7f한글"},
      {"U+FFFE and U+FFFF dropped", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c\xEF\xBF\xBD", "abc\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_escape(c.text), c.escaped) << c.name;
}

}  // namespace
