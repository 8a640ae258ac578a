// What the model is told an Office or HWPX file says: what its author sees. Packages built as
// their writers lay them out (Excel, PowerPoint, Word, Hangul), with the parts that say which
// entry comes when.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "attach/package_text.hpp"
#include "attach/sheet_text.hpp"
#include "attach/text_codec.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::attach::date_shape;
using corvane::testing::make_zip;
using corvane::testing::temp_dir;
using corvane::testing::zip_entry;

class office_reading : public ::testing::Test {
 protected:
  std::string text_of(const std::vector<zip_entry>& entries, std::string_view ext) {
    auto text = corvane::attach::package_text_from(make_zip(dir_ / "p.zip", entries), ext);
    return text ? *text : "error: " + text.error();
  }
  temp_dir dir_;
};

constexpr const char* relationships_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string relationship(const char* id, const char* kind, const char* target) {
  return fmt::format(R"(<Relationship Id="{}" Type="{}/{}" Target="{}"/>)", id, relationships_ns, kind, target);
}

// A workbook whose sheets are listed in another order than their entries' numbers, with
// shared, rich, phonetic and inline strings, formulas with and without a stored value, dates,
// times, elapsed times, number formats, booleans, errors, gaps between cells and cells without
// a reference.
std::vector<zip_entry> budget_workbook() {
  const std::string workbook = fmt::format(
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="{}">)"
      R"(<workbookPr/><sheets><sheet name="요약" sheetId="3" r:id="rId3"/>)"
      R"(<sheet name="데이터 &amp; 표" sheetId="1" r:id="rId1"/>)"
      R"(<sheet name="숨김" sheetId="2" state="hidden" r:id="rId2"/></sheets></workbook>)",
      relationships_ns);
  const std::string rels =
      "<Relationships>" + relationship("rId1", "worksheet", "worksheets/sheet2.xml") +
      relationship("rId2", "worksheet", "/xl/worksheets/sheet1.xml") +
      relationship("rId3", "worksheet", "worksheets/sheet10.xml") +
      relationship("rId4", "sharedStrings", "sharedStrings.xml") + relationship("rId5", "styles", "styles.xml") +
      "</Relationships>";
  const std::string styles =
      R"(<styleSheet><numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy&quot;년&quot; m&quot;월&quot; d&quot;일&quot;"/>)"
      R"(<numFmt numFmtId="165" formatCode="0.00E+00"/><numFmt numFmtId="166" formatCode="h:mm:ss"/>)"
      R"(<numFmt numFmtId="167" formatCode="0.0%"/>)"
      R"(<numFmt numFmtId="168" formatCode="#,##0 &quot;원&quot;;(#,##0 &quot;원&quot;);&quot;-&quot;;&quot;[&quot;@&quot;]&quot;"/></numFmts>)"
      R"(<cellXfs count="9"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="22"/>)"
      R"(<xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="46"/><xf numFmtId="167"/><xf numFmtId="168"/>)"
      R"(</cellXfs></styleSheet>)";
  const std::string strings =
      R"(<sst count="4" uniqueCount="4"><si><t>품목</t></si><si><t>금액</t></si>)"
      R"(<si><r><rPr><b/></rPr><t>굵은</t></r><r><t xml:space="preserve"> 글</t></r></si>)"
      R"(<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh></si></sst>)";
  const std::string summary =
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
      R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><f>SUM(D2:D20)</f><v>2032.5</v></c></row>)"
      R"(<row r="3"><c r="C3"><f>B2*C2</f></c><c r="D3" s="1"><v>45366</v></c></row>)"
      R"(<row r="4"><c r="A4" t="inlineStr"><is><t>줄&#10;바꿈</t></is></c><c r="B4" s="1"/>)"
      R"(<c r="C4" t="b"><v>1</v></c><c r="E4" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>)"
      R"(<row r="5"><c r="A5" t="str"><f>A1&amp;"!"</f><v>품목!</v></c>)"
      R"(<c r="B5"><f>_xlfn.STDEV.S(B2:B3)&amp;"_xlfn."</f></c></row></sheetData></worksheet>)";
  const std::string data =
      R"(<worksheet><sheetData><row r="1"><c r="A1" s="3"><v>45366.5</v></c><c r="B1" s="2"><v>45366</v></c>)"
      R"(<c r="C1" s="4"><v>12345</v></c><c r="D1" s="5"><v>0.75</v></c><c r="E1"><v>0.30000000000000004</v></c></row>)"
      R"(<row r="2"><c r="A2" s="6"><v>2.25</v></c><c r="B2" s="7"><v>0.125</v></c><c r="C2" s="8"><v>-1500</v></c>)"
      R"(<c r="D2" s="8"><v>0</v></c><c r="E2" s="8" t="s"><v>1</v></c></row>)"
      // The reference is optional; an empty text result is no missing one.
      R"(<row><c t="inlineStr"><is><t>행3</t></is></c><c/><c><v>3</v></c><c s="1"/>)"
      R"(<c t="str"><f>IF(1,"","")</f><v></v></c><c><v>4</v></c></row></sheetData></worksheet>)";
  return {{"[Content_Types].xml", "<Types/>"},
          {"xl/workbook.xml", workbook},
          {"xl/_rels/workbook.xml.rels", rels},
          {"xl/styles.xml", styles},
          {"xl/sharedStrings.xml", strings},
          {"xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row><c t="s"><v>3</v></c></row></sheetData></worksheet>)"},
          {"xl/worksheets/sheet2.xml", data},
          {"xl/worksheets/sheet10.xml", summary}};
}

TEST_F(office_reading, a_workbook_reads_sheet_by_sheet_as_the_spreadsheet_shows_it) {
  EXPECT_EQ(text_of(budget_workbook(), "xlsx"),
            "\n[시트: 요약]\n"
            "품목\t금액\n"
            "굵은 글\t2032.5\n"
            "\t\t=B2*C2\t2024-03-15\n"
            "줄 바꿈\t\tTRUE\t\t#DIV/0!\n"
            "품목!\t=STDEV.S(B2:B3)&\"_xlfn.\"\n\n"
            "\n[시트: 데이터 & 표]\n"
            "2024-03-15 12:00\t2024-03-15\t1.23E+04\t18:00:00\t0.3\n"
            "54:00:00\t12.5%\t(1,500 원)\t-\t[금액]\n"
            "행3\t\t3\t\t\t4\n\n"
            "\n[시트: 숨김 (숨긴 시트)]\n"
            "漢字\n\n");
}

TEST(sheet_text, date_shapes_of_number_formats) {
  struct row {
    uint32_t id;
    const char* code;
    bool date, time;
  };
  const row rows[] = {
      {0, "General", false, false},      {14, "", true, false},
      {22, "", true, true},              {20, "", false, true},
      {164, "yyyy\\-mm\\-dd", true, false}, {164, "0.00E+00", false, false},
      {164, "[h]:mm", false, true},      {164, "mmm yy", true, false},
      {164, "h:mm AM/PM", false, true},  {164, "\"d\"0", false, false},
      {164, "[Red]#,##0", false, false}, {164, "yyyy\"년\" m\"월\"", true, false},
      {164, "0;[Red]-0;\"day\"", false, false},
  };
  for (const auto& r : rows) {
    const date_shape shape = corvane::attach::date_shape_of(r.id, r.code);
    EXPECT_EQ(shape.date, r.date) << r.id << " " << r.code;
    EXPECT_EQ(shape.time, r.time) << r.id << " " << r.code;
  }
  // The zeros after the seconds are their fraction; elsewhere they are no part of the time.
  const std::pair<const char*, int> fractions[] = {
      {"yyyy-mm-dd hh:mm:ss.00", 2}, {"h:mm:ss.0 AM/PM", 1}, {"h:mm:ss", 0},
      {"hh:mm:ss;0.000", 0},          {"\"ss.00\" h:mm", 0}, {"ss.0000000", 6},
  };
  for (const auto& [code, decimals] : fractions)
    EXPECT_EQ(corvane::attach::date_shape_of(164, code).decimals, decimals) << code;
}

TEST(sheet_text, serial_days_as_dates) {
  using corvane::attach::format_serial;
  const date_shape day{.date = true}, stamp{.date = true, .time = true}, clock{.time = true, .seconds = true};
  EXPECT_EQ(format_serial(1, day, false), "1900-01-01");
  EXPECT_EQ(format_serial(59, day, false), "1900-02-28");
  EXPECT_EQ(format_serial(60, day, false), "1900-02-29");  // the day the 1900 system invents
  EXPECT_EQ(format_serial(61, day, false), "1900-03-01");
  EXPECT_EQ(format_serial(45366.75, stamp, false), "2024-03-15 18:00");
  EXPECT_EQ(format_serial(0.9999999, clock, false), "00:00:00");
  EXPECT_EQ(format_serial(0, day, true), "1904-01-01");
  EXPECT_EQ(format_serial(-1, day, false), "");
  EXPECT_EQ(format_serial(3e6, day, false), "");
  EXPECT_EQ(corvane::attach::format_number("1.0E+20"), "1e+20");
  EXPECT_EQ(corvane::attach::format_number("20312032"), "20312032");
  EXPECT_EQ(corvane::attach::format_number("not a number"), "not a number");
  // Fractions of a second as LibreOffice shows the same serials under hh:mm:ss.00: taken to ten
  // microseconds, the fraction rounded but never into the next second.
  const date_shape hundredths{.date = true, .time = true, .seconds = true, .decimals = 2};
  EXPECT_EQ(format_serial(45366.00821244213, hundredths, false), "2024-03-15 00:11:49.55");
  EXPECT_EQ(format_serial(45366.051977372685, hundredths, false), "2024-03-15 01:14:50.85");
  EXPECT_EQ(format_serial(45366.01517359954, hundredths, false), "2024-03-15 00:21:50.99");
  const date_shape tenths{.date = true, .time = true, .seconds = true, .decimals = 1};
  EXPECT_EQ(format_serial(45366.50008391204, tenths, false), "2024-03-15 12:00:07.3");
  EXPECT_EQ(format_serial(45366.500083912, tenths, false), "2024-03-15 12:00:07.3");  // as LibreOffice saves it
  EXPECT_EQ(format_serial(45366.99999999, tenths, false), "2024-03-16 00:00:00.0");
  EXPECT_EQ(format_serial(0.99999999, {.time = true, .seconds = true, .decimals = 1}, false), "23:59:59.9");
}

// An integer stored with 16 or 17 digits (an order or card number) reads as it is stored; a
// number stored in any other way still shows as the general format does.
TEST(sheet_text, long_integers_as_stored) {
  const std::pair<const char*, const char*> rows[] = {
      {"1234567812345678", "1234567812345678"},
      {"20261217123456789", "20261217123456789"},
      {"-1234567812345678", "-1234567812345678"},
      {" 1234567812345678 ", "1234567812345678"},
      {"2.026121712345679e+16", "2.02612171234568e+16"},
      {"123456789012345678", "1.23456789012346e+17"},
      {"0123456789012345", "123456789012345"},
      {"123456789012345", "123456789012345"},
  };
  for (const auto& [stored, shown] : rows) EXPECT_EQ(corvane::attach::format_number(stored), shown) << stored;
}

TEST_F(office_reading, a_workbook_in_the_1904_date_system) {
  auto entries = budget_workbook();
  entries[1].data.replace(entries[1].data.find("<workbookPr/>"), 13, R"(<workbookPr date1904="1"/>)");
  const auto text = text_of(entries, "xlsx");
  EXPECT_NE(text.find("\t2028-03-16\n"), std::string::npos) << text;  // 45366 days after 1904-01-01
}

// Empty columns between cells keep their tabs in an ordinary table; a cell far to the right is
// given with its reference instead of a tab for every empty column.
TEST_F(office_reading, a_far_cell_is_given_with_its_reference) {
  struct row {
    const char* label;
    const char* cells;
    const char* text;
  };
  const row rows[] = {
      {"neighbours", R"(<row r="3"><c r="A3"><v>1</v></c><c r="B3"><v>2</v></c></row>)", "1\t2"},
      {"a gap of 26 empty columns", R"(<row r="3"><c r="A3"><v>1</v></c><c r="AB3"><v>2</v></c></row>)",
       "1\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t2"},
      {"a gap of 27", R"(<row r="3"><c r="A3"><v>1</v></c><c r="AC3"><v>2</v></c></row>)", "1\tAC3: 2"},
      {"the first cell far out", R"(<row r="7"><c r="XFD7"><v>12</v></c></row>)", "XFD7: 12"},
      {"cells after the far one", R"(<row r="7"><c r="A7" t="inlineStr"><is><t>품목</t></is></c>)"
                                  R"(<c r="XFB7"><v>1</v></c><c r="XFD7"><v>3</v></c></row>)",
       "품목\tXFB7: 1\t\t3"},
      {"references the rows leave out", R"(<row><c><v>1</v></c></row><row><c r="AZ"><v>2</v></c></row>)",
       "1\nAZ2: 2"},
  };
  for (const auto& r : rows) {
    const std::string sheet = std::string("<worksheet><sheetData>") + r.cells + "</sheetData></worksheet>";
    EXPECT_EQ(text_of({{"xl/worksheets/sheet1.xml", sheet}}, "xlsx"), fmt::format("\n[시트: sheet1]\n{}\n\n", r.text))
        << r.label;
  }
}

// A row's cells may be written in any order; each keeps its own column, as LibreOffice shows the
// same sheet ("r3", empty B, 3 in C, 4 in D).
TEST_F(office_reading, cells_keep_their_columns_whatever_order_they_are_written_in) {
  struct row {
    const char* label;
    const char* cells;
    const char* text;
  };
  const row rows[] = {
      {"D3 before C3", R"(<row r="3"><c r="A3" t="inlineStr"><is><t>r3</t></is></c><c r="D3"><v>4</v></c><c r="C3"><v>3</v></c></row>)",
       "r3\t\t3\t4"},
      {"backwards", R"(<row r="1"><c r="C1"><v>3</v></c><c r="B1"><v>2</v></c><c r="A1"><v>1</v></c></row>)", "1\t2\t3"},
      {"a far cell before a near one", R"(<row r="7"><c r="XFD7"><v>12</v></c><c r="A7"><v>1</v></c></row>)", "1\tXFD7: 12"},
      {"a row never closed", R"(<row r="1"><c r="B1"><v>2</v></c><c r="A1"><v>1</v></c>)", "1\t2"},
  };
  for (const auto& r : rows) {
    const std::string sheet = std::string("<worksheet><sheetData>") + r.cells + "</sheetData></worksheet>";
    EXPECT_EQ(text_of({{"xl/worksheets/sheet1.xml", sheet}}, "xlsx"), fmt::format("\n[시트: sheet1]\n{}\n\n", r.text))
        << r.label;
  }
}

// A shared string that was not kept, past the reader's caps or past damage in the string table,
// says so in its cell instead of reading as an empty one.
TEST_F(office_reading, a_shared_string_not_kept_says_so_in_its_cell) {
  std::string strings = "<sst><si><t>첫 글</t></si>";
  for (int i = 1; i < 400; ++i) strings += fmt::format("<si><t>글 {}</t></si>", i);
  strings += "</sst>";
  const std::string sheet =
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>399</v></c></row></sheetData></worksheet>)";
  const auto bytes = make_zip(dir_ / "s.xlsx", {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
  const auto capped = corvane::attach::package_text_from(bytes, "xlsx", {.entry = 1000, .total = 1 << 20});
  EXPECT_EQ(capped ? *capped : capped.error(),
            "\n[시트: sheet1]\n첫 글\t…(공유 문자열이 너무 커서 이 칸의 글은 다 읽지 못했어요)\n\n");

  // Too many strings, or too many bytes of them, for the table to keep.
  corvane::attach::shared_strings many;
  many.start_item();
  many.append("a");
  EXPECT_EQ(many.lost(0), corvane::attach::shared_strings::loss::none);
  many.append(std::string(corvane::attach::shared_strings::max_bytes, 'b'));
  many.start_item();
  EXPECT_EQ(many[0].size(), corvane::attach::shared_strings::max_bytes);
  EXPECT_EQ(many.lost(0), corvane::attach::shared_strings::loss::too_large);
  EXPECT_EQ(many.lost(1), corvane::attach::shared_strings::loss::too_large);
}

// Three sheets of 40 rows, each a label in A and a number in the last column: every sheet
// reaches the model within its budget.
TEST_F(office_reading, every_sheet_of_far_cells_reaches_the_model) {
  std::vector<zip_entry> entries;
  for (int n = 1; n <= 3; ++n) {
    std::string sheet = "<worksheet><sheetData>";
    for (int r = 1; r <= 40; ++r)
      sheet += fmt::format(R"(<row r="{0}"><c r="A{0}" t="inlineStr"><is><t>항목 {1}-{0}</t></is></c>)"
                           R"(<c r="XFD{0}"><v>{2}</v></c></row>)",
                           r, n, n * 1000 + r);
    entries.push_back({fmt::format("xl/worksheets/sheet{}.xml", n), sheet + "</sheetData></worksheet>"});
  }
  const auto text = corvane::attach::truncate_text(text_of(entries, "xlsx"));
  EXPECT_NE(text.find("[시트: sheet3]\n항목 3-1\tXFD1: 3001\n"), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("항목 3-40\tXFD40: 3040\n"), std::string::npos) << text.substr(0, 300);
  EXPECT_EQ(text.find("너무 길어서"), std::string::npos);
}

std::string slide(const char* text, const char* attributes = "") {
  return fmt::format(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                     "\n<p:sld xmlns:a=\"a\" xmlns:p=\"p\"{}><p:cSld><p:spTree><p:sp><p:txBody>"
                     "<a:p><a:r><a:t>{}</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>",
                     attributes, text);
}

// The deck's last slide was moved to the front and its second one hidden: the entries keep
// their numbers, the slide list says the order.
TEST_F(office_reading, slides_in_the_order_they_are_shown_with_hidden_ones_marked) {
  const std::string presentation = fmt::format(
      R"(<p:presentation xmlns:p="p" xmlns:r="{}"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>)"
      R"(</p:sldMasterIdLst><p:sldIdLst><p:sldId id="258" r:id="rId4"/><p:sldId id="256" r:id="rId2"/>)"
      R"(<p:sldId id="257" r:id="rId3"/></p:sldIdLst></p:presentation>)",
      relationships_ns);
  const std::string rels = "<Relationships>" + relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                           relationship("rId2", "slide", "slides/slide1.xml") +
                           relationship("rId3", "slide", "slides/slide2.xml") +
                           relationship("rId4", "slide", "slides/slide3.xml") + "</Relationships>";
  const std::vector<zip_entry> deck = {{"ppt/presentation.xml", presentation},
                                       {"ppt/_rels/presentation.xml.rels", rels},
                                       {"ppt/slides/slide1.xml", slide("하나")},
                                       {"ppt/slides/slide2.xml", slide("둘", " show=\"0\"")},
                                       {"ppt/slides/slide3.xml", slide("맨 끝에서 온 셋")},
                                       {"ppt/slideMasters/slideMaster1.xml", slide("마스터")}};
  EXPECT_EQ(text_of(deck, "pptx"),
            "\n[슬라이드 1]\n맨 끝에서 온 셋\n\n"
            "\n[슬라이드 2]\n하나\n\n"
            "\n[슬라이드 3 (숨긴 슬라이드)]\n둘\n\n");
}

// Hangul writes its sections indented; a field's command, a shape's description, a hidden
// comment and text deleted under change tracking sit in the markup but are never shown.
TEST_F(office_reading, hwpx_reads_what_the_document_shows) {
  const std::string section = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<hs:sec xmlns:hs="hs" xmlns:hp="hp">
  <hp:p>
    <hp:run>
      <hp:ctrl><hp:fieldBegin id="1" type="HYPERLINK"><hp:parameters cnt="2" name="">
        <hp:integerParam name="Prop">0</hp:integerParam>
        <hp:stringParam name="Command">0www.daum.net|-;1;0;0</hp:stringParam>
      </hp:parameters></hp:fieldBegin></hp:ctrl>
      <hp:t>다음 누리집</hp:t>
      <hp:ctrl><hp:fieldEnd beginIDRef="1"/></hp:ctrl>
    </hp:run>
  </hp:p>
  <hp:p><hp:run><hp:ctrl><hp:fieldBegin type="CLICK_HERE"><hp:parameters><hp:stringParam name="Command">Clickhere:set:44:Direction:wstring:2:수학 HelpState:wstring:0:</hp:stringParam></hp:parameters></hp:fieldBegin></hp:ctrl><hp:t>수학</hp:t></hp:run></hp:p>
  <hp:p><hp:run><hp:pic><hp:shapeComment>그림입니다.
원본 그림의 이름: a.png</hp:shapeComment></hp:pic><hp:t>그림 뒤</hp:t></hp:run></hp:p>
  <hp:p><hp:run><hp:ctrl><hp:hiddenComment><hp:subList><hp:p><hp:run><hp:t>숨은 설명</hp:t></hp:run></hp:p></hp:subList></hp:hiddenComment></hp:ctrl>
    <hp:dutmal posType="TOP"><hp:mainText>본말</hp:mainText><hp:subText>덧말</hp:subText></hp:dutmal><hp:equation><hp:script>x ^{2}</hp:script></hp:equation></hp:run></hp:p>
  <hp:p><hp:run><hp:t>남은<hp:deleteBegin Id="1" TcId="1"/> 지운</hp:t></hp:run><hp:run><hp:t>글<hp:deleteEnd Id="1" TcId="1"/> 끝<hp:tab width="4000" leader="0" type="1"/>칸</hp:t></hp:run></hp:p>
</hs:sec>)";
  EXPECT_EQ(text_of({{"mimetype", "application/hwp+zip", ZIP_CM_STORE}, {"Contents/section0.xml", section}}, "hwpx"),
            "다음 누리집\n수학\n그림 뒤\n본말x ^{2}\n남은 끝\t칸\n\n");
}

// Field codes, deleted and moved-away text, and the second copy of a text box are markup, as
// every other reader of Word documents takes them.
TEST_F(office_reading, word_leaves_out_field_codes_and_deleted_text) {
  const std::string body =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n<w:document><w:body><w:p><w:r><w:t xml:space=\"preserve\">누리집: </w:t></w:r>"
      R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK "https://example.com/" </w:instrText></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>예시</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
      R"(<w:del w:id="1" w:author="가"><w:r><w:tab/><w:delText>지운 글</w:delText></w:r></w:del>)"
      R"(<w:ins w:id="2" w:author="가"><w:r><w:t xml:space="preserve"> 넣은 글</w:t></w:r></w:ins>)"
      R"(<w:moveFrom w:id="3" w:author="가"><w:r><w:t>옮겨 간 글</w:t></w:r></w:moveFrom></w:p>)"
      R"(<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><w:txbxContent><w:p><w:r><w:t>상자</w:t></w:r></w:p>)"
      R"(</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>상자</w:t></w:r></w:p>)"
      R"(</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p></w:body></w:document>)";
  EXPECT_EQ(text_of({{"word/document.xml", body}}, "docx"), "누리집: 예시 넣은 글\n상자\n\n");
  // A writer may bind the namespace to another prefix: the text is still found.
  EXPECT_EQ(text_of({{"word/document.xml", "<ns0:document><ns0:p><ns0:r><ns0:t>접두어</ns0:t></ns0:r></ns0:p></ns0:document>"}},
                    "docx"),
            "접두어\n\n");
}

}  // namespace
