// Documents written by a real office suite (LibreOffice, headless) and by openpyxl read back.
// Converting is slow, so the whole fixture set is made once, by five conversions run side by
// side.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

#include "attach/attach.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::testing::temp_dir;
using corvane::testing::write_file;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

constexpr std::string_view presentation = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles><style:style style:name="hidden" style:family="drawing-page">
<style:drawing-page-properties presentation:visibility="hidden"/></style:style></office:automatic-styles>
<office:body><office:presentation>
<draw:page draw:name="p1"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="3cm">
<draw:text-box><text:p>First slide</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="p2" draw:style-name="hidden"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="3cm">
<draw:text-box><text:p>두 번째 슬라이드</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>
)";

// A memo with a tracked deletion, a page-number field, a link, hidden text and a text frame:
// Word keeps the deleted and hidden text, the field's code and two copies of the frame's text in
// the markup.
constexpr std::string_view memo = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="hidden" style:family="text">
<style:text-properties text:display="none"/></style:style></office:automatic-styles>
<office:body><office:text>
<text:tracked-changes><text:changed-region text:id="ct1"><text:deletion><office:change-info>
<dc:creator>가</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info><text:p>지운 글</text:p>
</text:deletion></text:changed-region></text:tracked-changes>
<text:p>Hello Corvane</text:p>
<text:p>둘째 문단 &amp; &lt;tag&gt;<text:change text:change-id="ct1"/> 끝</text:p>
<text:p>쪽 <text:page-number text:select-page="current">1</text:page-number></text:p>
<text:p><text:a xlink:type="simple" xlink:href="https://example.com/">링크</text:a></text:p>
<text:p>보이는 <text:span text:style-name="hidden">숨긴 글 </text:span>끝</text:p>
<text:p>사각형 안에 <draw:frame draw:name="상자" text:anchor-type="char" svg:width="4cm" svg:height="2cm"><draw:text-box>
<text:p>상자의 글</text:p></draw:text-box></draw:frame>텍스트입니다.</text:p>
</office:text></office:body></office:document>
)";

// Eleven sheets, so that entry names sort sheet10.xml before sheet2.xml; formulas that
// openpyxl stores without values and LibreOffice stores with them; a date.
constexpr std::string_view workbook_script = R"py(
import datetime, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "예산"
for row in [["품목", "수량", "단가", "금액"], ["사과", 3, 1500, "=B2*C2"], ["배", 2, 2500, "=B3*C3"],
            ["합계", None, None, "=SUM(D2:D3)"]]:
    sheet.append(row)
sheet["A6"] = "날짜"
sheet["B6"] = datetime.date(2025, 3, 14)
sheet["B6"].number_format = "yyyy-mm-dd"
for n in range(2, 12):
    book.create_sheet("시트%d" % n)["A1"] = "%d번째" % n
book.save("book.xlsx")
)py";

// Number formats on a sheet LibreOffice saves: the reader is to show what LibreOffice shows,
// which the same sheet saved as text with its cells as shown tells.
constexpr std::string_view formats_script = R"py(
import openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "형식"
accounting = '_(* #,##0_);_(* (#,##0);_(* "-"??_);_(@_)'
rows = [
    [(1.5, "[h]:mm"), (2.25, "[h]:mm:ss"), (1.5, "[mm]:ss"), (1.5, "[ss]"), (-1.5, "[h]:mm"), (1.4999, "[h]:mm")],
    [(0.125, "0.0%"), (123, "00000"), (-42.5, '"$"#,##0.00_);("$"#,##0.00)'), (1500, "[$₩-412]#,##0"),
     (-1500, "[$₩-412]#,##0"), (1234, "₩#,##0"), (1234.5, "#,##0.00 [$€-407]")],
    [(1234567.891, "#,##0.00"), (2.675, "0.00"), (1234567, '#,##0.0,,"M"'), (3, '0"개"'), (42, "0\\ \\k\\g"),
     (1012345678, "000-0000-0000"), (5, "#.##"), (0.5, "0.??")],
    [(0, '0.00;-0.00;"zero"'), (-5, "0;(0)"), (0, "0;-0;;@"), ("합계", '0;-0;0;"["@"]"'), (12345, "0.00E+00"),
     (-0.001, "0.00"), (-1234, "#,##0;[Red]-#,##0"), (12345, "##0.0E+0")],
    [(1234, accounting), (0, accounting), ("합계", accounting), (-1234, accounting), (7, "00.00")],
    [(12345, "00.00E+00"), (999.96, "##0.0E+0"), (5, "?,???"), (5, "0_원"), (1234, "# ##0"), (5.5, ".00"),
     (1234, '[$₩-412] #,##0;[$₩-412] -#,##0;[$₩-412] "-"'), (2.5, "[h]:mm:ss.0")],
    [(-5, '[<0]"손실 "0;"이익 "0'), (-5, "[Red][<0]-0;[Blue]0"), (-5, '[<=-1]"적자 "#,##0;"흑자 "#,##0'),
     (-3, '[=-3]"셋"0;0'), (1500, '[>=1000000]0.0,,"M";[>=1000]0.0,"K";0'), (83.45 / 86400, "mm:ss.0"),
     (83.45 / 86400, "mmss.0"), (83.45 / 86400, "ss.00"), (45366.50008391204, "yyyy-mm-dd hh:mm:ss.0"),
     (1234567812345678, "General")],
]
for r, row in enumerate(rows, start=1):
    for c, (value, code) in enumerate(row, start=1):
        sheet.cell(r, c, value).number_format = code
book.save("formats.xlsx")
)py";

// A note that pandoc writes as a Word document, which a script then edits with Python's XML
// writer: it saves the body with its own namespace prefixes ("ns0:p").
constexpr std::string_view note_markdown = R"(# 회의 메모

첫 문단입니다. **굵게** 쓴 말.

| 이름 | 역할 |
|------|------|
| 김   | 기록 |

- 항목 하나
- 항목 둘
)";
constexpr std::string_view rename_script = R"py(
import zipfile, xml.etree.ElementTree as ET
source = zipfile.ZipFile("pandoc.docx")
out = zipfile.ZipFile("renamed.docx", "w", zipfile.ZIP_DEFLATED)
for item in source.infolist():
    data = source.read(item.filename)
    if item.filename == "word/document.xml":
        data = ET.tostring(ET.fromstring(data), encoding="utf-8", xml_declaration=True)
    out.writestr(item, data)
out.close()
)py";

TEST(office_files, written_by_libreoffice_read_back) {
  if (!on_path("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  temp_dir dir;
  const bool openpyxl = std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
  write_file(dir / "memo.fodt", memo);
  write_file(dir / "note.txt", "짧은 메모\n");
  write_file(dir / "deck.fodp", presentation);
  write_file(dir / "book.py", workbook_script);
  write_file(dir / "formats.py", formats_script);
  const bool pandoc = on_path("pandoc");
  write_file(dir / "note.md", note_markdown);
  write_file(dir / "rename.py", rename_script);

  std::string script = fmt::format("cd '{}' && (", dir.path().string());
  struct job {
    const char* name;
    const char* format;
    const char* input;
    const char* before;
    const char* after;  // a second conversion, of the first one's output
  };
  // Tabs between the cells, UTF-8, the cells' text as shown.
  constexpr const char* shown_as_text = "'csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true'";
  const job jobs[] = {{"docx", "docx", "memo.fodt", "", nullptr},
                      {"odt", "odt", "note.txt", "", nullptr},
                      {"pptx", "pptx", "deck.fodp", "", nullptr},
                      {"xlsx", "xlsx", "book.xlsx", "/usr/bin/python3 book.py && ", nullptr},
                      {"formats", "xlsx", "formats.xlsx", "/usr/bin/python3 formats.py && ", shown_as_text},
                      // LibreOffice opens the renamed document: its text, as LibreOffice reads it.
                      {"txt", "txt", "renamed.docx",
                       "pandoc -o pandoc.docx note.md && /usr/bin/python3 rename.py && ", nullptr}};
  for (auto [name, format, input, before, after] : jobs) {
    if (std::string_view(format) == "xlsx" && !openpyxl) continue;
    if (std::string_view(format) == "txt" && !pandoc) continue;
    // Each conversion needs a profile of its own to run beside the others.
    const std::string convert = fmt::format("timeout 180 soffice -env:UserInstallation=file://{}/profile-{} --headless",
                                            dir.path().string(), name);
    script += fmt::format("({}{} --convert-to {} --outdir out {} >log-{} 2>&1", before, convert, format, input, name);
    if (after) script += fmt::format(" && {} --convert-to {} --outdir out out/{} >>log-{} 2>&1", convert, after, input, name);
    script += ") & ";
  }
  script += "wait)";
  ASSERT_EQ(std::system(script.c_str()), 0);

  const auto text_of = [&](const char* name) {
    const auto block = corvane::read_attachment(dir / ("out/" + std::string(name)));
    EXPECT_TRUE(block.has_value()) << name << ": " << (block ? "" : block.error());
    return block ? (*block)["text"].get<std::string>() : std::string();
  };

  // The deleted and hidden text and the field's code stay out; the field's result and the
  // link's text are read, and the frame's text once, after its paragraph.
  EXPECT_EQ(text_of("memo.docx"), "[붙인 파일: memo.docx]\nHello Corvane\n둘째 문단 & <tag> 끝\n쪽 1\n링크\n보이는 끝\n"
                                  "사각형 안에 텍스트입니다.\n상자의 글\n\n");

  const auto odt = corvane::read_attachment(dir / "out/note.odt");
  ASSERT_FALSE(odt.has_value());
  EXPECT_EQ(odt.error(), "OpenDocument 파일(.odt)은 읽지 못해요. docx로 저장한 파일을 주면 읽을 수 있어요");

  const std::string deck = text_of("deck.pptx");
  EXPECT_EQ(deck, "[붙인 파일: deck.pptx]\n\n[슬라이드 1]\nFirst slide\n\n\n[슬라이드 2 (숨긴 슬라이드)]\n두 번째 슬라이드\n\n");

  if (pandoc) {
    // Every paragraph, cell and list item on a line of its own, as in the document pandoc wrote
    // and as LibreOffice shows the renamed one.
    const auto renamed = corvane::read_attachment(dir / "renamed.docx");
    ASSERT_TRUE(renamed.has_value()) << renamed.error();
    const std::string text = (*renamed)["text"];
    EXPECT_EQ(text, "[붙인 파일: renamed.docx]\n회의 메모\n첫 문단입니다. 굵게 쓴 말.\n이름\n역할\n김\n기록\n항목 하나\n항목 둘\n\n");
    const auto original = corvane::read_attachment(dir / "pandoc.docx");
    ASSERT_TRUE(original.has_value()) << original.error();
    EXPECT_EQ((*original)["text"].get<std::string>(), "[붙인 파일: pandoc.docx]" + text.substr(text.find('\n')));
    const std::string shown = corvane::testing::slurp(dir / "out/renamed.txt");
    for (const char* line : {"회의 메모\n", "첫 문단입니다. 굵게 쓴 말.\n", "이름\n", "역할\n", "기록\n", "항목 하나\n"})
      EXPECT_NE(shown.find(line), std::string::npos) << "LibreOffice: " << line << "\n" << shown;
  }

  if (!openpyxl) GTEST_SKIP() << "python3-openpyxl is not installed: the workbooks were not made";
  std::string later_sheets;
  for (int n = 2; n <= 11; ++n) later_sheets += fmt::format("\n[시트: 시트{0}]\n{0}번째\n\n", n);
  // openpyxl stores formulas without values: their cells show the formulas.
  const auto from_openpyxl = corvane::read_attachment(dir / "book.xlsx");
  ASSERT_TRUE(from_openpyxl.has_value()) << from_openpyxl.error();
  EXPECT_EQ((*from_openpyxl)["text"].get<std::string>(),
            "[붙인 파일: book.xlsx]\n\n[시트: 예산]\n품목\t수량\t단가\t금액\n사과\t3\t1500\t=B2*C2\n"
            "배\t2\t2500\t=B3*C3\n합계\t\t\t=SUM(D2:D3)\n날짜\t2025-03-14\n\n" + later_sheets);
  // LibreOffice computes them and stores the values.
  EXPECT_EQ(text_of("book.xlsx"),
            "[붙인 파일: book.xlsx]\n\n[시트: 예산]\n품목\t수량\t단가\t금액\n사과\t3\t1500\t4500\n배\t2\t2500\t5000\n"
            "합계\t\t\t9500\n날짜\t2025-03-14\n\n" + later_sheets);

  const auto trimmed_lines = [](std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
      const auto end = text.find('\n');
      std::string line(text.substr(0, end));
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
      lines.push_back(std::move(line));
      text = end == std::string_view::npos ? "" : text.substr(end + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  };
  const std::string shown = corvane::testing::slurp(dir / "out/formats.csv");
  ASSERT_FALSE(shown.empty()) << corvane::testing::slurp(dir / "log-formats");
  const std::string read = text_of("formats.xlsx");
  const std::string header = "[붙인 파일: formats.xlsx]\n\n[시트: 형식]\n";
  ASSERT_TRUE(read.starts_with(header)) << read;
  EXPECT_EQ(trimmed_lines(read.substr(header.size())), trimmed_lines(shown));
}

}  // namespace
