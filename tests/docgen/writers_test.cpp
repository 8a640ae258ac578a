/*
 * Checks the package changes that the docx, hwpx and pptx writers return in memory, before
 * anything is written to disk. Golden tests hold whole entries against stored text, while the
 * other tests search the produced XML for exact fragments, so a new attribute order or spacing
 * fails them even when the XML means the same. Replaced entries are read by name through entry(),
 * added ones by position, which makes the order of the added list part of what is tested. Titles,
 * markdown and, for hwpx, a fixed id seed go in, so the same input has to give the same text.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "docgen/writers.hpp"
#include "tests/docgen/support.hpp"

namespace {

using namespace corvane::docgen;
using corvane::testing::golden;

// One request per writer with every kind of block; the golden files hold the replaced entries
// byte for byte.
constexpr std::string_view sample_markdown =
    "# 개요\n"
    "이 문서는 **시험**용입니다 & <태그>.\n"
    "- 첫째\n"
    "  - 둘째 **굵게**\n"
    "     * 셋째\n"
    "3) 번호\n"
    "## 표\n"
    "| 이름 | 점수 |\n"
    "|---|---|\n"
    "| 김 | 90 |\n"
    "### 끝\n";

// A name that was not replaced gives an empty string, so a search for a wanted fragment fails in
// the normal way instead of ending the program. A check that a fragment is absent passes on that
// empty string too.
std::string entry(const PackageChanges& changes, const std::string& name) {
  const auto it = changes.replaced.find(name);
  return it == changes.replaced.end() ? std::string() : it->second;
}

TEST(docx_writer, golden_request) {
  const auto changes = docx_changes(" 보고서 ", sample_markdown);
  ASSERT_TRUE(changes) << changes.error();
  // With both names compared below, a count of two shows that no third entry is touched.
  EXPECT_EQ(changes->replaced.size(), 2u);
  EXPECT_TRUE(changes->added.empty());
  EXPECT_FALSE(changes->stored_first);
  EXPECT_EQ(entry(*changes, "word/document.xml"), golden("docx_document.xml", entry(*changes, "word/document.xml")));
  EXPECT_EQ(entry(*changes, "docProps/core.xml"), golden("docx_core.xml", entry(*changes, "docProps/core.xml")));
}

// Builds two equal rows without a separator line, one syllable in each cell: two columns give
// "|가|가|" twice. The narrow text leaves the column count as the thing that decides the layout.
std::string markdown_table(std::size_t columns) {
  std::string row = "|";
  for (std::size_t c = 0; c < columns; ++c) row += "가|";
  return row + "\n" + row + "\n";
}

TEST(docx_writer, bodies) {
  // The rows below keep string views of these strings, so they must be named locals that live
  // until the loop ends.
  const auto twenty = markdown_table(20), twenty_one = markdown_table(21), sixty = markdown_table(60);
  std::string forty_columns = "|", thirteen = "|", thirteen_rule = "|";
  // The eighth column holds a 16-digit number and the others four digits (1000, 1001 and so on),
  // so one long value sets the need for room in a table of otherwise short ones.
  for (int c = 0; c < 40; ++c) forty_columns += c == 7 ? "4000123456789017|" : fmt::format("{}|", 1000 + c);
  // The comma operator keeps both appends inside the loop, so the row and its rule line end up
  // with the same 13 columns.
  for (int c = 0; c < 13; ++c) thirteen += "1234|", thirteen_rule += "---|";
  thirteen += "\n" + thirteen_rule + "\n";
  const std::string forty = "앞\n\n" + forty_columns + "\n" + forty_columns + "\n\n뒤\n";
  // Each present string must occur somewhere in the document and each absent one nowhere. The
  // order between two strings of a list is not checked, so neighbours that must touch are written
  // as one string.
  struct Row {
    const char* name;
    std::string_view title, text;
    std::vector<std::string_view> present;
    std::vector<std::string_view> absent;
  };
  // Widths are in twentieths of a point. An upright page leaves 11906 - 2 * 1440 = 9026, and
  // columns share it rounded down: seven get 1289 each, so the table is 9023 wide, not 9026. A
  // turned page leaves 16838 - 2880 = 13958, which gives 232 for sixty columns and 348 for forty.
  // The narrowed margins are an eighth of the column, 429 / 8 = 53 and 232 / 8 = 29. Text sizes
  // are in half points, so 17 means 8.5 pt.
  const Row rows[] = {
      {"title only", "제목", "",
       {"<w:body><w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr><w:r><w:t xml:space=\"preserve\">제목</w:t></w:r></w:p><w:sectPr>"},
       {}},
      {"table only", "", "|a|",
       {"<w:body><w:tbl>", "</w:tbl><w:p/><w:sectPr>", "<w:tblW w:w=\"9026\" w:type=\"dxa\"/>"},
       {"Title"}},
      {"seven columns", "", "|1|2|3|4|5|6|7|",
       {"<w:tblW w:w=\"9023\" w:type=\"dxa\"/>", "<w:gridCol w:w=\"1289\"/>", "<w:tcW w:w=\"1289\" w:type=\"dxa\"/>"},
       {}},
      {"first row bold, others plain", "", "|h|\n|b|",
       {"<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">h</w:t>", "<w:r><w:t xml:space=\"preserve\">b</w:t>"},
       {}},
      {"empty cell keeps its run", "", "|a||",
       {"<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>"},
       {}},
      {"numbered source becomes a dot", "", "3) 셋",
       {"<w:p><w:r><w:t xml:space=\"preserve\">3. </w:t></w:r><w:r><w:t xml:space=\"preserve\">셋</w:t></w:r></w:p>"},
       {}},
      {"bold in a heading", "", "## a **b**",
       {"<w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t xml:space=\"preserve\">a </w:t></w:r><w:r><w:rPr><w:b/></w:rPr>"},
       {}},
      {"title markers stay literal", "**T**", "", {"**T**"}, {}},
      {"nothing at all", "", "", {"<w:body><w:p/><w:sectPr>"}, {}},
      // Narrow columns keep room for their text: the margins shrink with the column, and the
      // text once a syllable no longer fits.
      {"twenty columns keep the style's cells", "", twenty, {"<w:gridCol w:w=\"451\"/>"}, {"<w:tblCellMar>", "<w:sz "}},
      {"twenty-one columns get narrower margins", "", twenty_one,
       {"<w:tblW w:w=\"9009\" w:type=\"dxa\"/><w:tblCellMar><w:left w:w=\"53\" w:type=\"dxa\"/>"
        "<w:right w:w=\"53\" w:type=\"dxa\"/></w:tblCellMar><w:tblLook "},
       {"<w:sz "}},
      // Too narrow for a syllable upright: the table takes turned pages of its own, and its text
      // shrinks to the room left there.
      {"sixty columns get a turned page and smaller text", "", sixty,
       {"<w:left w:w=\"29\" w:type=\"dxa\"/>", "<w:gridCol w:w=\"232\"/>",
        "<w:r><w:rPr><w:b/><w:sz w:val=\"17\"/><w:szCs w:val=\"17\"/></w:rPr><w:t xml:space=\"preserve\">가</w:t>",
        "<w:r><w:rPr><w:sz w:val=\"17\"/><w:szCs w:val=\"17\"/></w:rPr><w:t xml:space=\"preserve\">가</w:t>",
        "</w:tbl><w:p><w:pPr><w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"},
       {}},
      {"forty columns of numbers: text before, the table turned, text after", "", forty,
       {"<w:p><w:r><w:t xml:space=\"preserve\">앞</w:t></w:r></w:p><w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>",
        "</w:sectPr></w:pPr></w:p><w:tbl>", "<w:gridCol w:w=\"348\"/>",
        "<w:sz w:val=\"9\"/><w:szCs w:val=\"9\"/></w:rPr><w:t xml:space=\"preserve\">4000123456789017</w:t>",
        "w:orient=\"landscape\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
        "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/><w:docGrid w:linePitch=\"360\"/>"
        "</w:sectPr></w:pPr></w:p><w:p><w:r><w:t xml:space=\"preserve\">뒤</w:t></w:r></w:p><w:sectPr><w:pgSz w:w=\"11906\""},
       {}},
      {"thirteen columns of four digits stay upright", "", thirteen, {"<w:gridCol w:w=\"694\"/>"}, {"landscape"}},
  };
  for (const auto& row : rows) {
    const auto changes = docx_changes(row.title, row.text);
    // A failed request ends the whole test here, because the result is dereferenced next; a
    // missing fragment below only records a failure and lets the other rows run.
    ASSERT_TRUE(changes) << row.name;
    const auto document = entry(*changes, "word/document.xml");
    for (auto s : row.present) EXPECT_NE(document.find(s), std::string::npos) << row.name << ": " << s << "\n" << document;
    for (auto s : row.absent) EXPECT_EQ(document.find(s), std::string::npos) << row.name << ": " << s;
  }
}

TEST(hwpx_writer, golden_request) {
  // The seed 5000 is fixed because paragraph ids are counted up from it; a varying seed would
  // change the golden section on each run.
  const auto changes = hwpx_changes(" 보고서 ", sample_markdown, 5000);
  ASSERT_TRUE(changes) << changes.error();
  // The hwpx changes name an entry to be stored first, unlike the docx and pptx ones, where this
  // is unset.
  EXPECT_EQ(changes->stored_first, "mimetype");
  EXPECT_TRUE(changes->added.empty());
  for (const auto& [name, file] : {std::pair{"Contents/section0.xml", "hwpx_section0.xml"},
                                   std::pair{"Preview/PrvText.txt", "hwpx_PrvText.txt"},
                                   std::pair{"Contents/content.hpf", "hwpx_content.hpf"}})
    EXPECT_EQ(entry(*changes, name), golden(file, entry(*changes, name))) << name;
}

// Cuts the section just after the run that holds the control, where the writer's own content
// begins. The 19 is the length of the marker, 10 characters for the first end tag and 9 for the
// second; the marker has to be in the section.
std::string section_body(const PackageChanges& changes) {
  const auto section = entry(changes, "Contents/section0.xml");
  return section.substr(section.find("</hp:ctrl></hp:run>") + 19);
}

TEST(hwpx_writer, paragraph_ids_follow_document_order) {
  // The counter is raised before it is used, so a seed of 100 makes 101 the first id: 101 for the
  // paragraph, 102 and 103 for the table's paragraph and the table, 104 and 105 for the two cells.
  const auto changes = hwpx_changes("T", "para\n|a|b|", 100);
  ASSERT_TRUE(changes);
  const auto body = section_body(*changes);
  const auto at = [&](std::string_view s) { return body.find(s); };
  // The title shares paragraph "0"; then the paragraph, the table's paragraph, the table, its cells.
  EXPECT_EQ(at("<hp:run charPrIDRef=\"7\"><hp:t>T</hp:t></hp:run></hp:p>"), 0u) << body;
  ASSERT_NE(at("<hp:p id=\"101\""), std::string::npos);
  EXPECT_LT(at("<hp:p id=\"101\""), at("<hp:p id=\"102\""));
  EXPECT_LT(at("<hp:p id=\"102\""), at("<hp:tbl id=\"103\""));
  EXPECT_LT(at("<hp:tbl id=\"103\""), at("<hp:p id=\"104\""));
  EXPECT_LT(at("<hp:p id=\"104\""), at("<hp:p id=\"105\""));
  // The title and the end of the document take no id from the counter, so the five ids above are
  // all that is used.
  EXPECT_EQ(at("id=\"106\""), std::string::npos);
}

TEST(hwpx_writer, sections) {
  const auto twenty = markdown_table(20), forty_five = markdown_table(45);
  struct Row {
    const char* name;
    std::string_view title, text;
    std::vector<std::string_view> present;
  };
  // With seed 7 the first ids are 8 and 9. Column widths are shares of 42520 rounded down: 14173
  // for three columns, so the table is 42519 wide, and 944 for forty-five, so 42480. Twenty
  // columns divide it evenly into 2126. A row is 282 high, the sum of its top and bottom margins
  // of 141, and four rows make 1128. The narrowed side margin is again an eighth of the column,
  // 944 / 8 = 118.
  const Row rows[] = {
      {"table first gets the empty run", "", "|a|",
       {"<hp:run charPrIDRef=\"0\"><hp:t/></hp:run></hp:p><hp:p id=\"8\" paraPrIDRef=\"0\" styleIDRef=\"0\" "
        "pageBreak=\"0\" columnBreak=\"0\" merged=\"0\"><hp:run charPrIDRef=\"0\"><hp:tbl id=\"9\""}},
      {"only separators", "", "|---|", {"</hp:ctrl></hp:run><hp:run charPrIDRef=\"0\"><hp:t/></hp:run></hp:p></hs:sec>"}},
      {"three by four table", "", "|a|b|c|\n|1|2|3|\n|4|5|6|\n|7|8|9|",
       {"rowCnt=\"4\" colCnt=\"3\"", "<hp:sz width=\"42519\" widthRelTo=\"ABSOLUTE\" height=\"1128\"",
        "<hp:cellSz width=\"14173\" height=\"282\"/>", "<hp:cellAddr colAddr=\"2\" rowAddr=\"3\"/>",
        "<hp:run charPrIDRef=\"10\"><hp:t>a</hp:t>", "<hp:run charPrIDRef=\"0\"><hp:t>1</hp:t>"}},
      {"bullet level two", "", "    - x", {"<hp:t>        \xE2\x80\xA2 </hp:t></hp:run><hp:run charPrIDRef=\"0\"><hp:t>x</hp:t>"}},
      {"bold body run", "", "a **b**", {"<hp:run charPrIDRef=\"10\"><hp:t>b</hp:t>"}},
      {"bold heading run keeps the heading", "", "### a **b**", {"<hp:run charPrIDRef=\"9\"><hp:t>b</hp:t>"}},
      {"numbered", "", "12. x", {"<hp:t>12. </hp:t>"}},
      // Narrow columns keep room for their text inside their margins, as in Word documents.
      {"twenty columns keep Hangul's margins", "", twenty,
       {"<hp:inMargin left=\"510\" right=\"510\" top=\"141\" bottom=\"141\"/>",
        "<hp:cellSz width=\"2126\" height=\"282\"/><hp:cellMargin left=\"510\" right=\"510\" "}},
      {"forty-five columns get narrower margins", "", forty_five,
       {"<hp:sz width=\"42480\" ", "<hp:inMargin left=\"118\" right=\"118\" top=\"141\" bottom=\"141\"/>",
        "<hp:cellSz width=\"944\" height=\"282\"/><hp:cellMargin left=\"118\" right=\"118\" "}},
  };
  for (const auto& row : rows) {
    const auto changes = hwpx_changes(row.title, row.text, 7);
    ASSERT_TRUE(changes) << row.name;
    const auto section = entry(*changes, "Contents/section0.xml");
    for (auto s : row.present) EXPECT_NE(section.find(s), std::string::npos) << row.name << ": " << s << "\n" << section;
  }
  // Counts the cells marked as header cells by searching on from one character after the last hit;
  // the result is dereferenced unchecked, so the text passed in must be one the writer accepts.
  const auto headers = [](std::string_view text) {
    const auto section = entry(*hwpx_changes("", text, 7), "Contents/section0.xml");
    std::size_t n = 0;
    for (auto at = section.find("header=\"1\""); at != std::string::npos; at = section.find("header=\"1\"", at + 1)) ++n;
    return n;
  };
  // Three columns by three rows give 3, not 9: only the cells of the first row are marked.
  EXPECT_EQ(headers("|a|b|c|\n|1|2|3|\n|4|5|6|"), 3u);
  // Lines of the template section after the marker are not kept.
  EXPECT_EQ(entry(*hwpx_changes("", "x", 7), "Contents/section0.xml").find("linesegarray"), std::string::npos);
}

TEST(hwpx_writer, id_counter_wraps_within_31_bits) {
  // The function raises the counter it is given and returns the new value. The largest 31-bit
  // value is still handed out, then counting goes on from 0, so ids stay within 31 bits.
  std::uint32_t counter = 0x7FFFFFFE;
  EXPECT_EQ(next_paragraph_id(counter), 0x7FFFFFFFu);
  EXPECT_EQ(next_paragraph_id(counter), 0u);
  EXPECT_EQ(next_paragraph_id(counter), 1u);
  // The seed itself varies, so only its form can be tested: 1000 plus a multiple of 100, at most
  // 1000999900 - 999000 = 1000000900, which is well inside 31 bits.
  const auto seed = hwpx_id_seed();
  EXPECT_GE(seed, 1000u);
  EXPECT_LT(seed, 1000u + 1000000000u);
  EXPECT_EQ((seed - 1000) % 100, 0u);
}

TEST(hwpx_writer, preview) {
  // The title keeps its blanks, list and bold markers go, and cells are joined by one blank. The
  // empty second cell of the last row therefore leaves "1 " with a blank at its end, and no line
  // break follows the last line.
  EXPECT_EQ(hwpx_preview(" T ", parse_markdown("- a **b**\n|x|y|\n|1||\n")), " T \r\na b\r\nx y\r\n1 ");
  EXPECT_EQ(hwpx_preview("", parse_markdown("|---|")), "");
  std::string long_text(600, 'a');
  long_text += "\n" + std::string(600, 'b');
  const auto cut = hwpx_preview("", parse_markdown(long_text));
  // The line break counts as two of the 1000 characters: 600 letters a, two for the break, then
  // 398 letters b.
  EXPECT_EQ(cut.size(), 1000u);
  // Positions 598 and 599 are the last two letters a, 600 and 601 the break, 602 and 603 the first
  // letters b.
  EXPECT_EQ(cut.substr(598, 6), "aa\r\nbb");
  // Characters, not bytes: a Hangul syllable is one of the 1000.
  std::string syllables;
  for (int i = 0; i < 1200; ++i) syllables += "가";
  const auto korean = hwpx_preview("", parse_markdown(syllables));
  // A syllable takes three bytes in UTF-8, so 1000 of the 1200 make 3000 bytes; a cut by bytes
  // would leave 1000.
  EXPECT_EQ(korean.size(), 3000u);
  const auto titled = hwpx_changes(" 제목 & 끝 ", "", 1);
  // The title is trimmed and escaped for the XML entry, while the plain text preview below keeps
  // its blanks and the bare ampersand.
  EXPECT_NE(entry(*titled, "Contents/content.hpf").find("<opf:title>제목 &amp; 끝</opf:title>"), std::string::npos);
  EXPECT_EQ(entry(*titled, "Preview/PrvText.txt"), " 제목 & 끝 ");
}

// One slide with a subtitle, one with bullets and one with neither. The bullets cover the marker
// and indent cases that the slides test reads back one by one.
std::vector<Slide> sample_slides() {
  return {{"**Corvane** 소개", {}, std::string("부제\n\n둘째 줄")},
          {"할 일", {"- 첫째", "  - 둘째", " 하나 띄움", "         아홉 칸", "-붙임", "\xE2\x80\xA2 점", "* 별"}, std::nullopt},
          {"", {}, std::nullopt}};
}

TEST(pptx_writer, golden_request) {
  const auto changes = pptx_changes(sample_slides(), "");
  ASSERT_TRUE(changes) << changes.error();
  ASSERT_EQ(changes->added.size(), 6u);
  EXPECT_FALSE(changes->stored_first);
  std::string added;
  // Names go into the compared text along with the contents, so a renamed or reordered entry fails
  // as well.
  for (const auto& [name, text] : changes->added) added += name + "\n" + text + "\n";
  EXPECT_EQ(added, golden("pptx_added.txt", added));
  for (const auto& [name, file] : {std::pair{"ppt/presentation.xml", "pptx_presentation.xml"},
                                   std::pair{"ppt/_rels/presentation.xml.rels", "pptx_presentation.xml.rels"},
                                   std::pair{"[Content_Types].xml", "pptx_content_types.xml"},
                                   std::pair{"docProps/core.xml", "pptx_core.xml"}})
    EXPECT_EQ(entry(*changes, name), golden(file, entry(*changes, name))) << name;
}

TEST(pptx_writer, slide_counts) {
  EXPECT_EQ(pptx_changes({}, "x").error(), "slides가 비었어요. [{title, bullets}] 모양으로 주세요.");
  // One slide over the limit; sixty, the last count accepted, is tested next.
  EXPECT_EQ(pptx_changes(std::vector<Slide>(61), "x").error(), "슬라이드는 60장까지 만들어요.");
  const auto sixty = pptx_changes(std::vector<Slide>(60), "x");
  ASSERT_TRUE(sixty);
  const auto presentation = entry(*sixty, "ppt/presentation.xml");
  // Slide ids start at 256, the lowest value the format allows, so slide 60 gets 256 + 59 = 315.
  // The closing tag right behind it shows that no slide follows.
  EXPECT_NE(presentation.find("<p:sldId id=\"256\" r:id=\"rIdS1\"/>"), std::string::npos);
  EXPECT_NE(presentation.find("<p:sldId id=\"315\" r:id=\"rIdS60\"/></p:sldIdLst>"), std::string::npos);
  // Two entries for each slide, the slide and then its relationships, so slide k, counted from
  // zero, is at 2 * k.
  EXPECT_EQ(sixty->added.size(), 120u);
  EXPECT_EQ(sixty->added.back().first, "ppt/slides/_rels/slide60.xml.rels");
}

// The scale in a title's autofit, or 100000 when it has none; "" when the title has no autofit.
std::string title_autofit(const std::string& slide) {
  // Returns the whole bodyPr element that follows the title's name, tags included. The search
  // starts at the name because other shapes on the slide have a bodyPr of their own. The 11 is the
  // length of the end tag.
  const auto at = slide.find("name=\"Title 1\"");
  const auto body = slide.find("<a:bodyPr", at);
  return slide.substr(body, slide.find("</a:bodyPr>", body) + 11 - body);
}

// A title is fitted to its box: every reader that fits text itself is told to, and PowerPoint,
// which shows the scale the file holds until the title is edited, gets one at which the
// title's lines fit the box's height.
TEST(pptx_writer, titles_are_fitted_to_their_box) {
  const std::string korean = "2026년 상반기 고객 만족도 조사 결과와 하반기 서비스 개선 방향, 그리고 부서별 실행 계획에 대한 종합 보고";
  const std::string english =
      "Customer satisfaction survey results for the first half of 2026 and the service improvement plan";
  std::string endless;
  for (int i = 0; i < 60; ++i) endless += "아주 긴 제목 ";
  // The checks below go by these positions: 0 fits on one line, 1 to 3 need shrinking, 4 is title
  // 1 in bold markers, and 5 is far too long for its box.
  const std::vector<Slide> slides = {{"분기 보고", {}, std::nullopt},       {korean, {}, std::nullopt},
                                     {english, {}, std::nullopt},           {korean, {}, std::string("부제")},
                                     {"**" + korean + "**", {}, std::nullopt}, {endless, {}, std::nullopt}};
  const auto changes = pptx_changes(slides, "");
  ASSERT_TRUE(changes);
  std::vector<std::string> fits;
  for (std::size_t k = 0; k < slides.size(); ++k) fits.push_back(title_autofit(changes->added[2 * k].second));
  // Reads the scale in thousandths of a percent, so 62500 is 62.5%. The 11 skips the attribute
  // name, equals sign and quote, and the conversion stops at the closing quote; no attribute means
  // full size.
  const auto scale = [](const std::string& fit) {
    const auto at = fit.find("fontScale=\"");
    return at == std::string::npos ? 100000 : std::stoi(fit.substr(at + 11));
  };
  EXPECT_EQ(fits[0], "<a:bodyPr><a:normAutofit/></a:bodyPr>") << "a title of one line keeps its size";
  // Three lines at 44 pt; two fit the box once the text is about three quarters of that.
  for (std::size_t k : {1, 2, 3}) {
    // A range rather than an exact scale, so the estimate of text width can be tuned; at 62.5% a
    // 44 pt title is still 27.5 pt.
    EXPECT_GE(scale(fits[k]), 62500) << fits[k];
    EXPECT_LT(scale(fits[k]), 100000) << fits[k];
  }
  EXPECT_EQ(fits[4], fits[1]) << "bold markers are not shown, so they take no room";
  EXPECT_EQ(fits[5], "<a:bodyPr><a:normAutofit fontScale=\"25000\"/></a:bodyPr>") << "no smaller than a quarter";

  // A cover's subtitle is fitted the same way, all its lines together.
  std::string six_lines;
  for (int i = 0; i < 6; ++i) six_lines += "이번 분기의 매출과 이익을 요약하는 한 줄입니다\n";
  const auto cover = pptx_changes({{"분기 보고", {}, std::string("부제 한 줄")}, {"분기 보고", {}, six_lines}}, "");
  ASSERT_TRUE(cover);
  // Does for the subtitle what title_autofit does for the title; the scale lambda reads both.
  const auto subtitle_fit = [&](std::size_t k) {
    const auto& slide = cover->added[2 * k].second;
    const auto body = slide.find("<a:bodyPr", slide.find("name=\"Subtitle 2\""));
    return slide.substr(body, slide.find("</a:bodyPr>", body) + 11 - body);
  };
  EXPECT_EQ(subtitle_fit(0), "<a:bodyPr><a:normAutofit/></a:bodyPr>");
  // The lower bound is 40%, below the titles' 62.5%, as six lines have to share one box.
  EXPECT_GE(scale(subtitle_fit(1)), 40000) << subtitle_fit(1);
  EXPECT_LT(scale(subtitle_fit(1)), 100000) << subtitle_fit(1);
}

TEST(pptx_writer, slides) {
  const auto changes = pptx_changes(sample_slides(), "  ");
  ASSERT_TRUE(changes);
  // Even positions hold the slides and odd ones their relationships, so 0, 2 and 4 are the three
  // sample slides.
  const auto& cover = changes->added[0].second;
  EXPECT_NE(cover.find("<p:ph type=\"subTitle\" idx=\"1\"/>"), std::string::npos);
  EXPECT_EQ(cover.find("Content Placeholder"), std::string::npos);
  EXPECT_NE(changes->added[1].second.find("slideLayout1.xml"), std::string::npos);
  // Two blanks of indent make one level, rounded down: one blank stays at the top level, which has
  // no lvl attribute, two give level 1 and nine give 4. A marker is dropped when a blank follows
  // it, so "-붙임" keeps its hyphen.
  const auto& list = changes->added[2].second;
  for (std::string_view s : {"<a:p><a:r><a:rPr lang=\"ko-KR\" altLang=\"en-US\" dirty=\"0\"/><a:t>첫째</a:t>",
                             "<a:p><a:pPr lvl=\"1\"/><a:r><a:rPr lang=\"ko-KR\" altLang=\"en-US\" dirty=\"0\"/><a:t>둘째</a:t>",
                             "<a:p><a:r><a:rPr lang=\"ko-KR\" altLang=\"en-US\" dirty=\"0\"/><a:t>하나 띄움</a:t>",
                             "<a:pPr lvl=\"4\"/>", "<a:t>-붙임</a:t>", "<a:t>점</a:t>", "<a:t>별</a:t>",
                             "<a:bodyPr><a:normAutofit/></a:bodyPr>"})
    EXPECT_NE(list.find(s), std::string::npos) << s;
  // The slide with a subtitle uses layout 1, the one with bullets layout 2.
  EXPECT_NE(changes->added[3].second.find("slideLayout2.xml"), std::string::npos);
  const auto& empty = changes->added[4].second;
  // A slide without bullets still gets one empty paragraph in its body placeholder, since a text
  // body must hold at least one. It is written as a single tag here and as a tag pair in the check
  // below, so the two searches cannot match the same place.
  EXPECT_NE(empty.find("<p:ph idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/><a:p/>"),
            std::string::npos);
  EXPECT_NE(empty.find("<a:lstStyle/><a:p></a:p></p:txBody>"), std::string::npos);
  // A blank request title takes the first slide's, markers and all.
  EXPECT_NE(entry(*changes, "docProps/core.xml").find("<dc:title>**Corvane** 소개</dc:title>"), std::string::npos);
}

}  // namespace
