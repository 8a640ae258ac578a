// Our documents opened by readers other than our own: LibreOffice (headless) for Word,
// PowerPoint and Excel, openpyxl for the Excel cell types, an independent HWPX reader from npm
// and our own attachment reader for HWPX. The files are written once for the suite; each
// LibreOffice test converts the one it reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <ranges>
#include <set>
#include <nlohmann/json.hpp>

#include "attach/package_text.hpp"
#include "base/utf8.hpp"
#include "docgen/document.hpp"
#include "docgen/xlsx_writer.hpp"
#include "tests/docgen/support.hpp"

namespace {

using namespace corvane::docgen;
using corvane::testing::read_bytes;
using json = nlohmann::json;

constexpr std::string_view report =
    "# 분기 보고서\n"
    "요약: **매출**이 늘었습니다 & 비용은 <줄었습니다>.\n"
    "## 할 일 목록\n"
    "- 첫째 항목\n"
    "  - 둘째 항목\n"
    "1. 번호 항목\n"
    "| 지역 | 매출 |\n"
    "|---|---|\n"
    "| 서울 | 120 |\n"
    "| 부산 | 95 |\n"
    "### 맺음말\n";

constexpr std::string_view long_korean_title =
    "2026년 상반기 고객 만족도 조사 결과와 하반기 서비스 개선 방향, 그리고 부서별 실행 계획에 대한 종합 보고";
// Six lines, each nearly as wide as the cover's subtitle box at its full size: at 32 pt they
// would run off the slide's bottom.
constexpr std::string_view long_subtitle =
    "첫째 줄에는 이번 분기의 매출과 이익을 요약합니다\n둘째 줄에는 지역별 판매 실적을 비교합니다\n"
    "셋째 줄에는 고객 만족도 조사 결과를 정리합니다\n넷째 줄에는 신규 서비스 출시 일정을 안내합니다\n"
    "다섯째 줄에는 부서별 인력 운영 계획을 담았습니다\n여섯째 줄에는 다음 분기의 목표와 과제를 적었습니다";
constexpr std::string_view long_english_title =
    "Customer satisfaction survey results for the first half of 2026 and the service improvement plan for the "
    "second half of the year";

// Column c's syllable in the table of the given series: all different, one character each, so
// that a cell narrower than a word still shows its whole text on one line.
std::string column_syllable(std::size_t c, int series) {
  std::string out;
  corvane::utf8::append_utf8(out, char32_t(0xAC00 + 149 * c + series));
  return out;
}

// A Markdown table of a heading row and one row below it, both holding the column's syllable.
std::string wide_table(std::size_t columns, int series) {
  std::string row = "|";
  for (std::size_t c = 0; c < columns; ++c) row += column_syllable(c, series) + "|";
  return row + "\n" + row + "\n";
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool have(const char* program) { return !run(fmt::format("command -v {} 2>/dev/null", program)).empty(); }

// The independent HWPX reader: an npm package beside its script. What it finds in a file, or
// its output as a string when that is not what it finds.
const std::string hwpx_reader_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/docgen/hwpx_reader";
constexpr const char* hwpx_reader_missing =
    "the npm HWPX reader is not installed (scripts/install runs npm ci in tests/docgen/hwpx_reader)";
bool have_hwpx_reader() {
  return have("node") && std::filesystem::exists(hwpx_reader_dir + "/node_modules/@ssabrojs/hwpxjs");
}
json read_with_hwpx_reader(const std::string& file) {
  const auto out = run(fmt::format("cd '{}' && node read.mjs '{}' 2>&1", hwpx_reader_dir, file));
  const json read = json::parse(out, nullptr, false);
  return read.is_discarded() ? json(out) : read;
}

class real_readers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new corvane::testing::scratch_dir();
    const auto& d = *dir_;
    ASSERT_TRUE(make_document({"make_docx", {}, "보고서 제목", std::string(report), d / "report.docx"}));
    ASSERT_TRUE(make_document({"make_hwpx", {}, "보고서 제목", std::string(report), d / "report.hwpx"}));
    const std::vector<Slide> slides = {{"표지 제목", {}, std::string("부제 한 줄")},
                                       {"둘째 **슬라이드**", {"- 첫 글머리", "  - 안쪽 글머리"}, std::nullopt},
                                       {"셋째 슬라이드", {}, std::nullopt}};
    ASSERT_TRUE(make_document({"make_pptx", slides, "", "", d / "deck.pptx"}));
    const SheetRows rows = {{"이름", "점수", "코드", "합계"},
                            {"김", "90", "007", "=SUM(B2:B3)"},
                            {"이", "1,234", "010-1234", "=XLOOKUP(\"이\",A2:A3,B2:B3)"},
                            {"", "-5.5", " 42 ", "=STDEV.S(B2:B3)"},
                            {std::string("before\0after", 12), "\xEF\xBF\xBE x", "=B2*2"},
                            {"=== 결과 ===", "=)", "=> 다음"},
                            {"주문번호", "20261217123456789"}};
    ASSERT_TRUE(make_xlsx(d / "sheet.xlsx", rows));
    // The widest table a document takes, and the first width at which the template's cell
    // margins alone fill a column.
    ASSERT_TRUE(make_document({"make_docx", {}, "넓은 표", wide_table(42, 0) + "\n" + wide_table(60, 1), d / "wide.docx"}));
    // Forty columns of numbers between two paragraphs: too wide for an upright page.
    std::string numbers = "|";
    for (int c = 0; c < 40; ++c) numbers += fmt::format("{}|", 1000 + c);
    ASSERT_TRUE(make_document({"make_docx", {}, "숫자 표", "앞 문단\n\n" + numbers + "\n" + numbers + "\n\n뒤 문단\n", d / "numbers.docx"}));
    // The last width at which Hangul's cell margins stay, and a table of 45 columns.
    ASSERT_TRUE(make_document({"make_hwpx", {}, "넓은 표", wide_table(20, 0) + "\n" + wide_table(45, 1), d / "wide.hwpx"}));
    const std::vector<Slide> titles = {
        {std::string(long_korean_title), {"첫째 항목", "둘째 항목"}, std::nullopt},
        {std::string(long_english_title), {"첫째 항목", "둘째 항목"}, std::nullopt},
        {std::string(long_korean_title), {}, std::string("부제 한 줄")},
        {"분기 보고", {}, std::string(long_subtitle)}};
    ASSERT_TRUE(make_document({"make_pptx", titles, "", "", d / "titles.pptx"}));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Converts one of the documents with LibreOffice; ctest runs each test in a process of its
  // own, so each converts only what it reads, with a profile of its own. `filter` picks the
  // export filter and its options where the format's default will not do.
  static std::string converted(const char* input, const char* format, std::string_view filter = {}) {
    if (!convert(input, format, filter)) return {};
    return output(input, format);
  }
  // Converts the documents named in `inputs` (separated by blanks) with one start of LibreOffice.
  static bool convert(std::string_view inputs, const char* format, std::string_view filter = {}) {
    const auto& d = *dir_;
    const auto command = fmt::format(
        "cd '{}' && timeout 180 soffice -env:UserInstallation=file://{}/profile-{} --headless --convert-to '{}{}{}' "
        "--outdir out {} >log-{} 2>&1",
        d.path().string(), d.path().string(), format, format, filter.empty() ? "" : ":", filter, inputs, format);
    return std::system(command.c_str()) == 0;
  }
  static std::filesystem::path output_path(const char* input, const char* format) {
    return dir_->path() / "out" / std::filesystem::path(input).replace_extension(format);
  }
  static std::string output(const char* input, const char* format) {
    const auto path = output_path(input, format);
    return std::filesystem::exists(path) ? read_bytes(path) : std::string();
  }
  static void expect_texts(const std::string& haystack, std::initializer_list<std::string_view> needles,
                           const char* what) {
    for (auto needle : needles) EXPECT_NE(haystack.find(needle), std::string::npos) << what << ": " << needle;
  }

  static inline corvane::testing::scratch_dir* dir_ = nullptr;
};

TEST_F(real_readers, libreoffice_opens_the_word_document) {
  if (!have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  const auto text = converted("report.docx", "fodt");
  ASSERT_FALSE(text.empty()) << "LibreOffice did not open it";
  expect_texts(text,
               {"보고서 제목", "분기 보고서", "매출", "이 늘었습니다 &amp; 비용은 &lt;줄었습니다&gt;.", "할 일 목록",
                "첫째 항목", "둘째 항목", "1. ", "번호 항목", "지역", "서울", "120", "부산", "95", "맺음말"},
               "docx");
  // The headings come back as headings of their levels, the table as a table.
  expect_texts(text, {"text:outline-level=\"1\"", "text:outline-level=\"2\"", "text:outline-level=\"3\"", "<table:table "},
               "docx structure");
}

TEST_F(real_readers, libreoffice_opens_the_presentation) {
  if (!have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  const auto text = converted("deck.pptx", "fodp");
  ASSERT_FALSE(text.empty()) << "LibreOffice did not open it";
  expect_texts(text, {"표지 제목", "부제 한 줄", "슬라이드", "첫 글머리", "안쪽 글머리", "셋째 슬라이드"}, "pptx");
  std::size_t pages = 0;
  for (auto at = text.find("<draw:page "); at != std::string::npos; at = text.find("<draw:page ", at + 1)) ++pages;
  EXPECT_EQ(pages, 3u);
  // The cover's subtitle is one centred paragraph, not a bulleted list item.
  const auto at = text.find("presentation:class=\"subtitle\"");
  ASSERT_NE(at, std::string::npos);
  const auto frame = text.substr(at, text.find("</draw:frame>", at) - at);
  EXPECT_NE(frame.find("부제 한 줄"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("<text:list"), std::string::npos) << frame;
  const auto style_at = frame.find("<text:p text:style-name=\"");
  ASSERT_NE(style_at, std::string::npos) << frame;
  const auto name_at = style_at + std::string_view("<text:p text:style-name=\"").size();
  const auto style = frame.substr(name_at, frame.find('"', name_at) - name_at);
  const auto definition = text.find(fmt::format("style:name=\"{}\"", style));
  ASSERT_NE(definition, std::string::npos) << style;
  const auto properties = text.substr(definition, text.find("</style:style>", definition) - definition);
  EXPECT_NE(properties.find("fo:text-align=\"center\""), std::string::npos) << properties;
}

TEST_F(real_readers, libreoffice_opens_the_workbook) {
  if (!have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  const auto text = converted("sheet.xlsx", "fods");
  ASSERT_FALSE(text.empty()) << "LibreOffice did not open it";
  expect_texts(text, {"이름", "점수", "007", "010-1234", "of:=SUM([.B2:.B3])", "office:value=\"1234\"", "office:value=\"90\""},
               "xlsx");
}

// What a user of LibreOffice sees with its default settings: formulas show their results, and
// characters that XML cannot hold neither cut a cell short nor lose the cells after them.
TEST_F(real_readers, libreoffice_shows_the_workbooks_values) {
  if (!have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  // Comma separated, double quotes, UTF-8.
  const auto csv = converted("sheet.xlsx", "csv", "Text - txt - csv (StarCalc):44,34,76");
  ASSERT_FALSE(csv.empty()) << "LibreOffice did not open it";
  std::vector<std::vector<std::string>> cells;
  for (std::size_t at = 0; at < csv.size();) {
    const auto end = std::min(csv.find('\n', at), csv.size());
    auto& row = cells.emplace_back();
    std::string line = csv.substr(at, end - at);
    for (std::size_t from = 0;;) {
      const auto comma = line.find(',', from);
      row.push_back(line.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    at = end + 1;
  }
  ASSERT_GE(cells.size(), 7u) << csv;
  struct Cell {
    std::size_t row, column;
    std::string_view shown;
  };
  const Cell expected[] = {
      {1, 3, "1324"},            // =SUM(B2:B3), not the 0 stored by the writer's library
      {3, 3, "808.93"},          // =STDEV.S(B2:B3), its first digits
      {4, 0, "beforeafter"},     // the NUL dropped, not the end of the text
      {4, 1, " x"},              // U+FFFE dropped
      {4, 2, "180"},             // the cell after them is still there
      {5, 0, "=== 결과 ==="},    // texts that only begin like formulas stay texts
      {5, 1, "=)"},
      {5, 2, "=> 다음"},
      {6, 1, "20261217123456789"},  // every digit, not 2.02612171234568E+016
  };
  for (const auto& cell : expected) {
    ASSERT_LT(cell.column, cells[cell.row].size()) << csv;
    EXPECT_TRUE(cells[cell.row][cell.column].starts_with(cell.shown))
        << "row " << cell.row + 1 << " column " << cell.column + 1 << ": " << cells[cell.row][cell.column];
  }
}

// The workbook stores no results, so the agent that wrote it, reading it back, sees its formulas
// as the formula bar shows them, and not blank cells.
TEST_F(real_readers, our_reader_shows_the_workbooks_formulas) {
  const auto text = corvane::attach::package_text(*dir_ / "sheet.xlsx", "xlsx");
  ASSERT_TRUE(text.has_value()) << text.error();
  for (const std::string_view row : {"이름\t점수\t코드\t합계\n", "김\t90\t007\t=SUM(B2:B3)\n",
                                    "이\t1234\t010-1234\t=XLOOKUP(\"이\",A2:A3,B2:B3)\n",
                                    "\t-5.5\t42\t=STDEV.S(B2:B3)\n", "\t=B2*2\n", "주문번호\t20261217123456789\n"})
    EXPECT_NE(text->find(row), std::string::npos) << "no row " << row << " in:\n" << *text;
}

struct word_box {
  std::string text;
  double top, bottom;
};

// The words of each page of a PDF as pdftotext places them (y grows downwards from the page's top).
std::vector<std::vector<word_box>> pdf_words(const std::filesystem::path& pdf) {
  const auto html = run(fmt::format("pdftotext -bbox '{}' - 2>/dev/null", pdf.string()));
  std::vector<std::vector<word_box>> pages;
  const auto number = [&](std::size_t from, std::string_view key) {
    const auto at = html.find(key, from) + key.size();
    return std::stod(html.substr(at, html.find('"', at) - at));
  };
  for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
    if (html.compare(at, 6, "<page ") == 0) pages.emplace_back();
    if (html.compare(at, 6, "<word ") != 0 || pages.empty()) continue;
    const auto open_end = html.find('>', at);
    const auto close = html.find("</word>", open_end);
    pages.back().push_back({html.substr(open_end + 1, close - open_end - 1), number(at, "yMin=\""), number(at, "yMax=\"")});
  }
  return pages;
}

// What a user of LibreOffice sees on the page: every cell of a table as wide as a document
// takes shows its text, and titles too long for one line stay inside the slide, clear of what
// is below them.
TEST_F(real_readers, libreoffice_shows_wide_tables_and_long_titles_whole) {
  if (!have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  ASSERT_TRUE(convert("wide.docx titles.pptx", "pdf")) << "LibreOffice did not convert them";

  const auto text = run(fmt::format("pdftotext '{}' - 2>/dev/null", output_path("wide.docx", "pdf").string()));
  ASSERT_FALSE(text.empty()) << "no text in the PDF of the Word document";
  for (const auto& [columns, series] : {std::pair{42, 0}, std::pair{60, 1}}) {
    std::vector<std::string> missing;
    for (std::size_t c = 0; c < std::size_t(columns); ++c) {
      const auto syllable = column_syllable(c, series);
      const auto first = text.find(syllable);
      if (first == std::string::npos || text.find(syllable, first + 1) == std::string::npos) missing.push_back(syllable);
    }
    EXPECT_TRUE(missing.empty()) << columns << " columns: " << missing.size() << " cells of each row not shown, "
                                 << fmt::format("{}", fmt::join(missing, " ")) << "\n" << text;
  }

  const auto pages = pdf_words(output_path("titles.pptx", "pdf"));
  ASSERT_EQ(pages.size(), 4u);
  // Each slide holds its title and, below it, these words; nothing else.
  const std::string_view titles[] = {long_korean_title, long_english_title, long_korean_title, "분기 보고"};
  std::set<std::string, std::less<>> below[] = {
      {"\u2022", "첫째", "둘째", "항목"}, {"\u2022", "첫째", "둘째", "항목"}, {"부제", "한", "줄"}, {}};
  for (const auto word : std::views::split(long_subtitle, std::string_view(" ")))
    for (const auto line : std::views::split(std::string_view(word), '\n')) below[3].emplace(std::string_view(line));
  constexpr double slide_height = 540;  // 6858000 EMU in points
  for (std::size_t page = 0; page < pages.size(); ++page) {
    double title_top = 1e9, title_bottom = -1e9, next_top = 1e9, next_bottom = -1e9;
    std::string title;
    std::set<std::string, std::less<>> seen;
    for (const auto& word : pages[page]) {
      if (below[page].contains(word.text)) {
        next_top = std::min(next_top, word.top);
        next_bottom = std::max(next_bottom, word.bottom);
        seen.insert(word.text);
        continue;
      }
      title += word.text;
      title_top = std::min(title_top, word.top);
      title_bottom = std::max(title_bottom, word.bottom);
    }
    EXPECT_EQ(title, corvane::utf8::remove_spaces(titles[page])) << "slide " << page + 1;
    EXPECT_GE(title_top, 0) << "slide " << page + 1 << ": the title runs off the top of the slide";
    EXPECT_LE(title_bottom, next_top) << "slide " << page + 1 << ": the title runs into the text below it";
    EXPECT_EQ(seen.size(), below[page].size()) << "slide " << page + 1 << ": words below the title not shown";
    EXPECT_LE(next_bottom, slide_height) << "slide " << page + 1 << ": the text runs off the bottom of the slide";
  }
}

// A table too wide for the upright page is read on a turned one: LibreOffice shows each four-digit
// number on one line (upright, each column held one digit a line), and the paragraphs around it
// stay on upright pages.
TEST_F(real_readers, libreoffice_shows_a_forty_column_table_on_a_turned_page) {
  if (!have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  ASSERT_TRUE(convert("numbers.docx", "pdf")) << "LibreOffice did not convert it";
  const auto pdf = output_path("numbers.docx", "pdf").string();
  std::vector<std::string> pages;
  for (int page = 1; page <= 3; ++page)
    pages.push_back(run(fmt::format("pdftotext -f {0} -l {0} '{1}' - 2>/dev/null", page, pdf)));
  const auto sizes = run(fmt::format("pdfinfo -f 1 -l 3 '{}' 2>/dev/null | grep 'size:'", pdf));
  EXPECT_NE(pages[0].find("앞 문단"), std::string::npos) << pages[0];
  EXPECT_NE(pages[2].find("뒤 문단"), std::string::npos) << pages[2];
  std::vector<std::string> cut;
  for (int c = 0; c < 40; ++c) {
    const auto number = std::to_string(1000 + c);
    const auto first = pages[1].find(number);
    if (first == std::string::npos || pages[1].find(number, first + 1) == std::string::npos) cut.push_back(number);
  }
  EXPECT_TRUE(cut.empty()) << "numbers not on one line: " << fmt::format("{}", fmt::join(cut, " ")) << "\n" << pages[1];
  // A4, wide then upright again.
  EXPECT_NE(sizes.find("Page    2 size:  841.89 x 595"), std::string::npos) << sizes;
  EXPECT_NE(sizes.find("Page    3 size:  595"), std::string::npos) << sizes;
}

TEST_F(real_readers, openpyxl_reads_the_cell_types) {
  if (run("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1; echo $?") != "0\n")
    GTEST_SKIP() << "python3-openpyxl is not installed";
  const auto out = run(fmt::format("/usr/bin/python3 '{}/tests/docgen/xlsx_cells.py' '{}'", CORVANE_SOURCE_DIR,
                                   (*dir_ / "sheet.xlsx")));
  std::map<std::string, json> cells, widths;
  for (std::size_t at = 0; at < out.size();) {
    const auto end = out.find('\n', at);
    const auto line = json::parse(out.substr(at, end - at));
    if (line.contains("ref")) cells[line["ref"]] = line;
    if (line.contains("column")) widths[line["column"]] = line;
    at = end == std::string::npos ? out.size() : end + 1;
  }
  struct Row {
    const char* ref;
    const char* type;
    json value;
  };
  const Row rows[] = {
      {"A1", "s", "이름"},
      {"B2", "n", 90},
      {"C2", "s", "007"},
      {"D2", "f", "=SUM(B2:B3)"},
      {"B3", "n", 1234},
      {"C3", "s", "010-1234"},
      {"D3", "f", "=_xlfn.XLOOKUP(\"이\",A2:A3,B2:B3)"},
      {"B4", "n", -5.5},
      {"C4", "n", 42},
      {"D4", "f", "=_xlfn.STDEV.S(B2:B3)"},
      {"A5", "s", "beforeafter"},
      {"B5", "s", " x"},
      {"C5", "f", "=B2*2"},
      {"A6", "s", "=== 결과 ==="},
      {"B6", "s", "=)"},
      {"C6", "s", "=> 다음"},
      {"B7", "s", "20261217123456789"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(cells.contains(row.ref)) << row.ref << "\n" << out;
    EXPECT_EQ(cells[row.ref]["type"], row.type) << row.ref;
    EXPECT_EQ(cells[row.ref]["value"], row.value) << row.ref;
  }
  EXPECT_FALSE(cells.contains("A4")) << "an empty cell is skipped";
  // "010-1234" is the widest text of column C: fitted wider than the default.
  ASSERT_TRUE(widths.contains("C")) << out;
  EXPECT_GT(widths["C"]["width"].get<double>(), 8.43);
}

TEST_F(real_readers, hwpx_reads_the_same_with_an_independent_reader_and_ours) {
  const auto file = *dir_ / "report.hwpx";
  const std::vector<std::string_view> texts = {"보고서 제목", "분기 보고서", "매출", "이 늘었습니다 & 비용은 <줄었습니다>.",
                                               "할 일 목록", "첫째 항목", "둘째 항목", "1. ", "번호 항목", "지역",
                                               "서울", "120", "부산", "95", "맺음말"};
  const auto ours = corvane::attach::package_text(file, "hwpx");
  ASSERT_TRUE(ours) << ours.error();
  for (auto t : texts) EXPECT_NE(ours->find(t), std::string::npos) << "our reader: " << t << "\n" << *ours;

  if (!have_hwpx_reader()) GTEST_SKIP() << hwpx_reader_missing;
  const json read = read_with_hwpx_reader(file);
  ASSERT_TRUE(read.contains("title")) << read;
  EXPECT_EQ(read["title"], "보고서 제목");
  // That reader trims the white space of every text run and reads neither table cells nor runs
  // that look like numbers ("1. "): the paragraphs are compared without white space.
  const auto squeeze = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '\n') out += c;
    return out;
  };
  const auto text = squeeze(read["text"].get<std::string>());
  for (auto t : {"보고서 제목", "분기 보고서", "요약: 매출이 늘었습니다 & 비용은 <줄었습니다>.", "할 일 목록",
                 "\xE2\x80\xA2 첫째 항목", "\xE2\x80\xA2 둘째 항목", "번호 항목", "맺음말"})
    EXPECT_NE(text.find(squeeze(t)), std::string::npos) << "hwpxjs: " << t << "\n" << read["text"];
  // Its HTML resolves our header's character properties: headings 16 pt bold, body 10 pt, bold runs.
  const auto html = read["html"].get<std::string>();
  for (auto s : {"<strong><span style=\"font-size:16pt\">분기 보고서</span></strong>",
                 "<strong><span style=\"font-size:13pt\">할 일 목록</span></strong>",
                 "<strong><span style=\"font-size:10pt\">매출</span></strong>",
                 "<span style=\"font-size:10pt\">첫째 항목</span>"})
    EXPECT_NE(html.find(s), std::string::npos) << "hwpxjs html: " << s << "\n" << html;
}

// Every cell of a wide HWPX table keeps room for its text inside its margins, as Python's XML
// parser reads the section: per table its columns, width, left and right margins together and
// the narrowest room a cell leaves. The independent reader still opens the file.
TEST_F(real_readers, hwpx_wide_tables_leave_room_for_text) {
  const auto file = *dir_ / "wide.hwpx";
  constexpr std::string_view script = R"py(
import sys, zipfile, xml.etree.ElementTree as ET
hp = "{http://www.hancom.co.kr/hwpml/2011/paragraph}"
section = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("Contents/section0.xml"))
for table in section.iter(hp + "tbl"):
    margin = table.find(hp + "inMargin")
    rooms = [int(cell.find(hp + "cellSz").get("width")) - int(cell.find(hp + "cellMargin").get("left"))
             - int(cell.find(hp + "cellMargin").get("right")) for cell in table.iter(hp + "tc")]
    print(table.get("colCnt"), table.find(hp + "sz").get("width"), int(margin.get("left")) + int(margin.get("right")), min(rooms))
)py";
  const std::string script_path = *dir_ / "margins.py";
  corvane::testing::write_bytes(script_path, script);
  EXPECT_EQ(run(fmt::format("/usr/bin/python3 '{}' '{}' 2>&1", script_path, file)),
            "20 42520 1020 1106\n45 42480 236 708\n");

  if (!have_hwpx_reader()) GTEST_SKIP() << hwpx_reader_missing;
  const json read = read_with_hwpx_reader(file);
  ASSERT_TRUE(read.contains("title")) << read;
  EXPECT_EQ(read["title"], "넓은 표");
}

}  // namespace
