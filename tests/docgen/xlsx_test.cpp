/*
 * Checks how cell text becomes spreadsheet content, from the typing of a single cell up to a
 * finished file. The cell tests are pure string work: classify_cell decides between skip, number,
 * formula and text, with_future_prefixes rewrites function names in a formula, and display_width
 * measures text. The last test runs make_xlsx in a scratch directory and checks its message, its
 * limits and what it leaves on disk.
 */
#include <gtest/gtest.h>

#include "docgen/xlsx_writer.hpp"
#include "tests/docgen/support.hpp"

namespace {

using namespace corvane::docgen;
using corvane::testing::scratch_dir;

TEST(xlsx_cells, typing) {
  struct Row {
    const char* name;
    std::string_view cell;
    cell_kind kind;
    double number;
    std::string_view text;
  };
  // Control characters are removed before the type is decided, which is why "4\x02" "2" is the
  // number 42; the literal is split so that the escape does not swallow the 2. Strings holding a
  // NUL give their length, as 6 + 1 + 5 = 12, or the view would end at the NUL. Significant digits
  // are counted without trailing zeros: "-12345678901234.5000" has 15 and is a number, while 16
  // digits stay text.
  const Row rows[] = {
      {"empty is skipped", "", cell_kind::skip, 0, ""},
      {"thousands", "1,234", cell_kind::number, 1234, ""},
      {"millions", "-1,234,567.25", cell_kind::number, -1234567.25, ""},
      {"commas not in threes", "1,2,3", cell_kind::text, 0, "1,2,3"},
      {"comma group too short", "12,34", cell_kind::text, 0, "12,34"},
      {"leading comma", ",123", cell_kind::text, 0, ",123"},
      {"comma after the point", "1.234,5", cell_kind::text, 0, "1.234,5"},
      {"negative fraction", "-5.5", cell_kind::number, -5.5, ""},
      {"half", "0.5", cell_kind::number, 0.5, ""},
      {"zero", "0", cell_kind::number, 0, ""},
      {"code with leading zero", "007", cell_kind::text, 0, "007"},
      {"phone number", "010-1234-5678", cell_kind::text, 0, "010-1234-5678"},
      {"range", "1-2", cell_kind::text, 0, "1-2"},
      {"two points", "1.2.3", cell_kind::text, 0, "1.2.3"},
      {"minus alone", "-", cell_kind::text, 0, "-"},
      {"exponent letter", "1e5", cell_kind::text, 0, "1e5"},
      {"blanks around a number", " 42 ", cell_kind::number, 42, ""},
      {"blanks kept on text", " abc ", cell_kind::text, 0, " abc "},
      {"only spaces", "   ", cell_kind::text, 0, "   "},
      {"formula", "=SUM(A1:A3)", cell_kind::formula, 0, "SUM(A1:A3)"},
      {"equals alone", "=", cell_kind::text, 0, "="},
      {"formula trimmed", " =A1 ", cell_kind::formula, 0, "A1"},
      {"NUL dropped, not the end", std::string_view("before\0after", 12), cell_kind::text, 0, "beforeafter"},
      {"U+FFFE and U+FFFF dropped", "\xEF\xBF\xBE x\xEF\xBF\xBF", cell_kind::text, 0, " x"},
      {"other controls dropped, lines kept", "a\x01\x1F\tb\r\nc", cell_kind::text, 0, "a\tb\r\nc"},
      {"number once cleaned", "4\x02" "2", cell_kind::number, 42, ""},
      {"nothing left is skipped", std::string_view("\0", 1), cell_kind::skip, 0, ""},
      // A spreadsheet keeps 15 significant digits: longer digit strings stay whole, as text.
      {"order number of 17 digits", "20261217123456789", cell_kind::text, 0, "20261217123456789"},
      {"card number of 16 digits", "1234567812345678", cell_kind::text, 0, "1234567812345678"},
      {"16 digits with commas", "1,234,567,812,345,678", cell_kind::text, 0, "1,234,567,812,345,678"},
      {"16 significant decimals", "0.1234567890123456", cell_kind::text, 0, "0.1234567890123456"},
      {"15 digits", "123456789012345", cell_kind::number, 123456789012345, ""},
      {"15 digits and a fraction of zeros", "-12345678901234.5000", cell_kind::number, -12345678901234.5, ""},
      {"trailing zeros are no digits kept", "12300000000000000000", cell_kind::number, 1.23e19, ""},
  };
  for (const auto& row : rows) {
    const auto cell = classify_cell(row.cell);
    EXPECT_EQ(cell.kind, row.kind) << row.name;
    // The number is compared for number cells and the text for the other kinds, so a skipped cell
    // must have empty text and a formula must have lost its equals sign.
    if (row.kind == cell_kind::number) {
      EXPECT_DOUBLE_EQ(cell.number, row.number) << row.name;
    } else {
      EXPECT_EQ(cell.text, row.text) << row.name;
    }
  }
}

// A text that begins with "=" is a formula only when it can be one; the rest stays text, as
// written, rather than turning into a parse error in every reader.
TEST(xlsx_cells, only_texts_shaped_as_formulas_are_formulas) {
  // XFD1048576 is the last cell of a sheet. A word that is no function or cell is accepted where
  // LET or LAMBDA binds it, as 합 is here. The digits of a phone number behind an equals sign are a
  // plain subtraction, though the same digits without it are text.
  const std::string_view formulas[] = {
      "=SUM(A1:A3)", "=A1", "=-B2*10%", "=+1", "=1e5", "=.5*2", "=(1+2)*3^2", "=\"a\"&\"b\"\"c\"",
      "=A1<>B1", "=A1>=2", "=IF(A1>0,\"양수\",)", "=IF(,1,)", "=TODAY()", "=SUM(A:A)", "=SUM($A$1:$B$2)",
      "=SUM(1:1)", "=Sheet1!A1+'내 시트'!$B$2", "=SUM(Sheet1!A:C)", "=SUM((A1,B2))", "=SUM(A1:B2 B1:C3)",
      "=XLOOKUP(\"이\",A2:A3,B2:B3)", "=_xlfn.STDEV.S(B2:B3)", "={1,2;-3,\"x\"}", "=TRUE", "=#N/A",
      "=IFERROR(1/0,#DIV/0!)", "=LET(x,1,x+1)", "=LAMBDA(합,합*2)", "= 1 + 2 ", "=A1#", "=@A1:A3",
      "=ISBLANK(XFD1048576)", "=010-1234-5678",
  };
  for (auto text : formulas) EXPECT_EQ(classify_cell(text).kind, cell_kind::formula) << text;
  // XFE1 and A1048577 lie one column and one row past the end of a sheet, so they are no cell
  // references. A semicolon is refused between arguments, though it separates rows inside an
  // array, and an unbound name such as 합계 is text.
  const std::string_view texts[] = {
      "=", "=== 결과 ===", "=)", "=(", "=(1", "=1)", "=> 다음 단계", "=-", "=A1+", "=*2", "=1,234", "=합계",
      "= 합계", "=합계(A1)", "=A", "=ABC", "=XFE1", "=A0", "=A1048577", "=SUM(A1", "=\"open", "='시트'",
      "=1A", "=1.2.3", "=[표]", "={A1}", "=SUM(A1;A2)", "=hello world", "=A1!", "=#없음", "=1 2",
      "= = =", "=!!",
  };
  for (auto text : texts) {
    const auto cell = classify_cell(text);
    EXPECT_EQ(cell.kind, cell_kind::text) << text;
    // Unlike a formula, refused text keeps its equals sign.
    EXPECT_EQ(cell.text, text) << "kept as written";
  }
  // Nested deeper than Excel's 64 levels.
  EXPECT_EQ(classify_cell("=" + std::string(100, '(') + "1" + std::string(100, ')')).kind, cell_kind::text);
}

TEST(xlsx_cells, future_function_prefixes) {
  struct Row {
    std::string_view formula, prepared;
  };
  // Formulas come without their equals sign. A name is prefixed, and put in capitals, when a
  // parenthesis follows it: DAYS alone stays as it is, and so does a name that already has its
  // prefix. Text in double quotes and sheet names in single quotes are skipped, with a doubled
  // quote counting as part of the string, so the XOR( inside the quotes is left alone and the one
  // after them is not.
  const Row rows[] = {
      {"SUM(A1:A3)", "SUM(A1:A3)"},
      {"xlookup(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
      {"IFERROR(STDEV.S(A:A),0)", "IFERROR(_xlfn.STDEV.S(A:A),0)"},
      {"FILTER(A1:A9,B1:B9>2)", "_xlfn._xlws.FILTER(A1:A9,B1:B9>2)"},
      {"SORT(UNIQUE(B2:B9))", "_xlfn._xlws.SORT(_xlfn.UNIQUE(B2:B9))"},
      {"_xlfn.DAYS(A1,A2)", "_xlfn.DAYS(A1,A2)"},
      {"CONCAT(\"IFS(\",'IFS(x'!A1)", "_xlfn.CONCAT(\"IFS(\",'IFS(x'!A1)"},
      {"\"say \"\"XOR(\"\"\"&XOR(1,0)", "\"say \"\"XOR(\"\"\"&_xlfn.XOR(1,0)"},
      {"DAYS", "DAYS"},
  };
  for (const auto& row : rows) EXPECT_EQ(with_future_prefixes(row.formula), row.prepared) << row.formula;
}

TEST(xlsx_cells, display_width_counts_wide_characters_twice) {
  EXPECT_EQ(display_width("abc"), 3u);
  // Counted by character, not by byte: these two syllables are six bytes but four columns wide.
  EXPECT_EQ(display_width("한글"), 4u);
  EXPECT_EQ(display_width("ＡＢ"), 4u);
  EXPECT_EQ(display_width("漢a"), 3u);
}

TEST(make_xlsx, limits_and_counts) {
  scratch_dir dir;
  // Neither a nor b exists yet, so a successful write has to create both folders.
  const auto path = dir / "a/b/sheet.xlsx";
  const std::string empty_text = R"(rows가 비었어요. [["이름","점수"],["김","90"]] 모양으로 주세요.)";
  EXPECT_EQ(make_xlsx(path, {}).error(), empty_text);
  // Rows without any cells count as no rows at all.
  EXPECT_EQ(make_xlsx(path, {{}, {}}).error(), empty_text);
  const std::string too_big = "표가 너무 커요 (최대 2000줄 × 256칸).";
  EXPECT_EQ(make_xlsx(path, SheetRows(2001, {"x"})).error(), too_big);
  SheetRows wide(3, {"x"});
  // Just the last of three rows is too wide, so the limit has to look at each row and not at the
  // first alone.
  wide[2].resize(257);
  EXPECT_EQ(make_xlsx(path, wide).error(), too_big);
  EXPECT_FALSE(std::filesystem::exists(dir / "a")) << "nothing is written before the limits pass";

  EXPECT_EQ(*make_xlsx(path, {{"one"}}), path + "에 1칸 썼어요.");
  // Empty cells are not counted: a, c and 2 make three.
  EXPECT_EQ(*make_xlsx(path, {{"a", "", "c"}, {"", "2"}}), path + "에 3칸 썼어요.");
  EXPECT_TRUE(make_xlsx(path, SheetRows(2000, std::vector<std::string>(60, "1"))));
  // A hundred columns are an ordinary sheet; the last column taken is IV.
  wide.pop_back();
  wide.push_back(std::vector<std::string>(256, "w"));
  // Two rows of one cell are left from before, and the new row adds 256, which makes 258.
  EXPECT_EQ(*make_xlsx(path, wide), path + "에 258칸 썼어요.");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b"), {}), 1) << "no staged file left";

  // Longer than the 32767 characters that a spreadsheet cell can hold, so the failure comes while
  // cells are written, after the size limits have passed.
  std::string huge(40000, 'x');
  const auto refused = make_xlsx(dir / "huge.xlsx", {{huge}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("칸을 못 썼어요: ")) << refused.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "huge.xlsx"));
}

}  // namespace
