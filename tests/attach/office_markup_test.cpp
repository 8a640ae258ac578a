// How a body part's markup is taken: elements by their namespace whatever prefix the writer
// bound, Word's hidden text left out, and a text box's text on lines of its own after the
// paragraph it is anchored in (Word and Hangul).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "attach/package_text.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::testing::make_zip;
using corvane::testing::temp_dir;

std::string text_of(std::string_view entry, const std::string& xml, std::string_view ext) {
  temp_dir dir;
  auto text = corvane::attach::package_text_from(make_zip(dir / "p.zip", {{std::string(entry), xml}}), ext);
  return text ? *text : "error: " + text.error();
}

constexpr const char* word_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* strict_word_ns = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Paragraphs, a run's tab, a tab-stop list (layout, no character), a table and a line break,
// every element with the prefix {0} ("w:", "ns0:" or none), self-closed elements ending in {1}
// ("/", or " /" as Python's XML writer saves them).
std::string word_body(std::string_view prefix, std::string_view empty_end = "/") {
  return fmt::format(
      "<{0}body><{0}p><{0}r><{0}t>첫 문단</{0}t><{0}tab{1}><{0}t>칸</{0}t></{0}r></{0}p>"
      "<{0}tbl><{0}tr><{0}tc><{0}p><{0}r><{0}t>가</{0}t></{0}r></{0}p></{0}tc>"
      "<{0}tc><{0}p><{0}r><{0}t>나</{0}t></{0}r></{0}p></{0}tc></{0}tr></{0}tbl>"
      "<{0}p><{0}pPr><{0}tabs><{0}tab {0}val=\"left\" {0}pos=\"720\"{1}></{0}tabs></{0}pPr>"
      "<{0}r><{0}t>줄</{0}t><{0}br{1}><{0}t>바꿈</{0}t></{0}r></{0}p></{0}body>",
      prefix, empty_end);
}

TEST(office_markup, elements_are_known_by_their_namespace_not_their_prefix) {
  struct row {
    const char* label;
    const char* entry;
    std::string xml;
    const char* ext;
    const char* text;
  };
  const char* const word_text = "첫 문단\t칸\n가\n나\n줄\n바꿈\n\n";
  const row rows[] = {
      {"word_usual_prefix", "word/document.xml",
       fmt::format("<w:document xmlns:w=\"{}\">{}</w:document>", word_ns, word_body("w:")), "docx", word_text},
      // Python's XML writer saves a document a script edited with prefixes of its own.
      {"word_ns0", "word/document.xml",
       fmt::format("<ns0:document xmlns:ns0=\"{}\">{}</ns0:document>", word_ns, word_body("ns0:", " /")), "docx",
       word_text},
      {"word_default_namespace", "word/document.xml",
       fmt::format("<document xmlns=\"{}\">{}</document>", word_ns, word_body("")), "docx", word_text},
      {"word_strict", "word/document.xml",
       fmt::format("<ns0:document xmlns:ns0=\"{}\">{}</ns0:document>", strict_word_ns, word_body("ns0:")), "docx",
       word_text},
      // A declaration holds within its element only: after it, "x:p" names another namespace's
      // element again and ends no line.
      {"word_scoped_declaration", "word/document.xml",
       fmt::format("<w:document xmlns:w=\"{0}\" xmlns:x=\"urn:other\"><w:body>"
                   "<x:p xmlns:x=\"{0}\"><x:r><x:t>안</x:t></x:r></x:p><x:p><w:r><w:t>밖</w:t></w:r></x:p>"
                   "<w:p><w:r><w:t>끝</w:t></w:r></w:p></w:body></w:document>",
                   word_ns),
       "docx", "안\n밖끝\n\n"},
      {"slide_ns0", "ppt/slides/slide1.xml",
       "<ns0:sld xmlns:ns0=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
       "xmlns:ns1=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><ns0:cSld><ns0:spTree><ns0:sp>"
       "<ns0:txBody><ns1:p><ns1:r><ns1:t>하나</ns1:t></ns1:r><ns1:br/><ns1:r><ns1:t>둘</ns1:t></ns1:r></ns1:p>"
       "<ns1:p><ns1:r><ns1:t>셋</ns1:t></ns1:r></ns1:p></ns0:txBody></ns0:sp></ns0:spTree></ns0:cSld></ns0:sld>",
       "pptx", "\n[슬라이드 1]\n하나\n둘\n셋\n\n"},
      {"hwpx_ns0", "Contents/section0.xml",
       "<ns0:sec xmlns:ns0=\"http://www.hancom.co.kr/hwpml/2011/section\" "
       "xmlns:ns1=\"http://www.hancom.co.kr/hwpml/2011/paragraph\"><ns1:p><ns1:run><ns1:t>가<ns1:tab width=\"4000\" "
       "leader=\"0\" type=\"1\"/>나<ns1:lineBreak/>다</ns1:t></ns1:run></ns1:p><ns1:p><ns1:run><ns1:t>라</ns1:t>"
       "</ns1:run></ns1:p></ns0:sec>",
       "hwpx", "가\t나\n다\n라\n\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(text_of(r.entry, r.xml, r.ext), r.text) << r.label;
}

// Word leaves hidden text out of what it shows and prints; a paragraph whose mark alone is
// hidden, or a run whose formatting was hidden before a tracked change, still shows.
TEST(office_markup, hidden_word_text_is_left_out) {
  const std::string body = fmt::format(
      "<w:document xmlns:w=\"{}\"><w:body>"
      "<w:p><w:r><w:t xml:space=\"preserve\">보이는 </w:t></w:r>"
      "<w:r><w:rPr><w:b/><w:vanish/></w:rPr><w:t>숨긴 글</w:t><w:tab/></w:r>"
      "<w:r><w:rPr><w:vanish w:val=\"false\"/></w:rPr><w:t>다시 보임</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>표시 문단</w:t></w:r></w:p>"
      "<w:p><w:r><w:rPr><w:i/><w:rPrChange w:id=\"1\"><w:rPr><w:vanish/></w:rPr></w:rPrChange></w:rPr>"
      "<w:t>바뀐 서식</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>숨김</w:t></w:r></w:p>"
      "</w:body></w:document>",
      word_ns);
  EXPECT_EQ(text_of("word/document.xml", body, "docx"), "보이는 다시 보임\n표시 문단\n바뀐 서식\n\n");
}

// Text hidden through a style, as LibreOffice lays the document out (its PDF export): a
// character style hides its runs and a paragraph style its paragraph's, along their w:basedOn
// chains, unless a run or a nearer style shows it again; properties a tracked change replaced,
// comments and processing instructions hide nothing.
TEST(office_markup, text_hidden_by_a_style_is_left_out) {
  const std::string styles = fmt::format(
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n<w:styles xmlns:w=\"{}\">"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
      R"(<w:style w:type="character" w:styleId="Hidden"><w:name w:val="Hidden"/><!-- hidden --><w:rPr><w:vanish/></w:rPr></w:style>)"
      R"(<w:style w:type="character" w:styleId="HiddenToo"><w:basedOn w:val="Hidden"/><w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:type="character" w:styleId="ShownAgain"><w:basedOn w:val="Hidden"/><w:rPr><w:vanish w:val="0"/></w:rPr></w:style>)"
      R"(<w:style w:type="character" w:styleId="WasHidden"><w:rPr><w:i/><w:rPrChange w:id="9" w:author="a"><w:rPr><w:vanish/></w:rPr></w:rPrChange></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="HiddenPara"><w:basedOn w:val="Normal"/><w:rPr><w:vanish/></w:rPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="HiddenParaToo"><w:basedOn w:val="HiddenPara"/></w:style>)"
      R"(<w:style w:type="character" w:styleId="Loop1"><w:basedOn w:val="Loop2"/></w:style>)"
      R"(<w:style w:type="character" w:styleId="Loop2"><w:basedOn w:val="Loop1"/></w:style></w:styles>)",
      word_ns);
  const auto run = [](std::string_view text, std::string_view properties = "") {
    return fmt::format(R"(<w:r>{}<w:t xml:space="preserve">{}</w:t></w:r>)", properties, text);
  };
  const auto styled = [](std::string_view style) { return fmt::format(R"(<w:rPr><w:rStyle w:val="{}"/></w:rPr>)", style); };
  const std::string body = fmt::format(
      "<w:document xmlns:w=\"{}\"><w:body>"
      "<w:p>{}{}{}</w:p>"
      "<w:p>{}{}{}{}{}</w:p>"
      R"(<w:p><w:pPr><w:pStyle w:val="HiddenParaToo"/></w:pPr>{}{}{}</w:p>)"
      "<w:p><w:r><!-- note --><?pi x?><w:rPr><w:vanish/></w:rPr><w:t>주석뒤숨김</w:t></w:r>{}</w:p>"
      "<w:p><w:r><w:t>앞<!-- a > b -->뒤</w:t></w:r></w:p>"
      R"(<w:p><w:pPr><w:pStyle w:val="Missing"/></w:pPr>{}</w:p></w:body></w:document>)",
      word_ns, run("스타일로"), run("숨긴글둘", styled("Hidden")), run(" 끝."), run("바탕"),
      run("물려받은", styled("HiddenToo")), run("다시", styled("ShownAgain")), run("바뀐", styled("WasHidden")),
      run("고리", styled("Loop1")), run("문단째숨김"), run("드러낸", "<w:rPr><w:vanish w:val=\"0\"/></w:rPr>"),
      run("글자", styled("ShownAgain")), run("보임"), run("없는 스타일"));
  const std::string rels =
      R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
      R"(relationships/styles" Target="looks.xml"/></Relationships>)";
  temp_dir dir;
  const auto text = corvane::attach::package_text_from(
      make_zip(dir / "p.docx", {{"word/document.xml", body}, {"word/_rels/document.xml.rels", rels}, {"word/looks.xml", styles}}),
      "docx");
  EXPECT_EQ(text ? *text : "error: " + text.error(),
            "스타일로 끝.\n바탕다시바뀐고리\n드러낸글자\n보임\n앞뒤\n없는 스타일\n\n");
}

// A rectangle holding "상자의 글" anchored in the middle of a sentence: the sentence stays whole
// and the box's text follows it.
TEST(office_markup, a_text_box_follows_its_anchor_paragraph) {
  const std::string word = fmt::format(
      "<w:document xmlns:w=\"{}\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<w:body><w:p><w:r><w:t xml:space=\"preserve\">사각형 안에 </w:t></w:r><w:r><mc:AlternateContent>"
      "<mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx>"
      "<w:txbxContent><w:p><w:r><w:t>상자의 글</w:t></w:r></w:p><w:p><w:r><w:t>둘째 줄</w:t></w:r></w:p>"
      "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
      "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>상자의 글</w:t></w:r></w:p>"
      "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
      "<w:r><w:t>텍스트입니다.</w:t></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>칸</w:t></w:r><w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>칸의 상자</w:t>"
      "</w:r></w:p></w:txbxContent></w:drawing></w:r><w:r><w:t>글</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:r><w:t>다음 문단</w:t></w:r></w:p></w:body></w:document>",
      word_ns);
  EXPECT_EQ(text_of("word/document.xml", word, "docx"),
            "사각형 안에 텍스트입니다.\n상자의 글\n둘째 줄\n칸글\n칸의 상자\n다음 문단\n\n");

  const std::string hangul =
      "<hs:sec xmlns:hs=\"http://www.hancom.co.kr/hwpml/2011/section\" "
      "xmlns:hp=\"http://www.hancom.co.kr/hwpml/2011/paragraph\"><hp:p><hp:run><hp:t>사각형 안에 </hp:t>"
      "<hp:rect id=\"1\"><hp:shapeComment>사각형입니다.</hp:shapeComment><hp:drawText lastWidth=\"100\">"
      "<hp:subList><hp:p><hp:run><hp:t>상자의 글</hp:t></hp:run></hp:p></hp:subList></hp:drawText></hp:rect>"
      "<hp:t>텍스트입니다.</hp:t></hp:run></hp:p><hp:p><hp:run><hp:t>다음 문단</hp:t></hp:run></hp:p></hs:sec>";
  EXPECT_EQ(text_of("Contents/section0.xml", hangul, "hwpx"), "사각형 안에 텍스트입니다.\n상자의 글\n다음 문단\n\n");
}

}  // namespace

// A table style hides text as its runs' own styles do: the whole table, or one of its
// conditional parts (the first row, the first column, a band) as the table's w:tblLook turns
// them on, along the style's w:basedOn chain, unless a run shows it again. The text expected is
// what LibreOffice shows of the same document; a cell whose text is all hidden keeps an empty
// line, as a hidden paragraph does.
TEST(office_markup, text_hidden_by_a_table_style_is_left_out) {
  const std::string styles = fmt::format(
      "<w:styles xmlns:w=\"{}\">"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"/>)"
      R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"/>)"
      R"(<w:style w:type="table" w:styleId="HiddenTable"><w:basedOn w:val="TableNormal"/><w:rPr><w:vanish/></w:rPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="InheritsHidden"><w:basedOn w:val="HiddenTable"/></w:style>)"
      R"(<w:style w:type="table" w:styleId="HiddenHeader"><w:tblStylePr w:type="firstRow"><w:rPr><w:vanish/></w:rPr></w:tblStylePr></w:style>)"
      R"(<w:style w:type="table" w:styleId="HiddenFirstCol"><w:tblStylePr w:type="firstCol"><w:rPr><w:vanish/></w:rPr></w:tblStylePr></w:style>)"
      R"(<w:style w:type="table" w:styleId="HiddenBand"><w:tblStylePr w:type="band2Horz"><w:rPr><w:vanish/></w:rPr></w:tblStylePr></w:style>)"
      "</w:styles>",
      word_ns);
  const auto table = [](std::string_view style, std::vector<std::vector<std::string_view>> rows, std::string_view look = "") {
    std::string out = fmt::format(R"(<w:tbl><w:tblPr><w:tblStyle w:val="{}"/>{}</w:tblPr><w:tblGrid>)", style, look);
    for (size_t i = 0; i < rows[0].size(); ++i) out += R"(<w:gridCol w:w="2000"/>)";
    out += "</w:tblGrid>";
    for (const auto& row : rows) {
      out += "<w:tr>";
      for (const auto cell : row) out += fmt::format("<w:tc><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:tc>", cell);
      out += "</w:tr>";
    }
    return out + "</w:tbl><w:p><w:r><w:t>---</w:t></w:r></w:p>";
  };
  const std::string_view look_on = R"(<w:tblLook w:val="04A0" w:firstRow="1" w:lastRow="0" w:firstColumn="1" w:lastColumn="0" w:noHBand="0" w:noVBand="1"/>)";
  const std::string_view look_off = R"(<w:tblLook w:val="0000" w:firstRow="0" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="1" w:noVBand="1"/>)";
  const std::string body = fmt::format(
      "<w:document xmlns:w=\"{}\"><w:body><w:p><w:r><w:t>앞 문단</w:t></w:r></w:p>{}{}{}{}{}{}{}"
      R"(<w:tbl><w:tblPr><w:tblStyle w:val="HiddenTable"/></w:tblPr><w:tr><w:tc><w:p><w:r><w:rPr><w:vanish w:val="0"/></w:rPr>)"
      "<w:t>드러냄</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>끝 문단</w:t></w:r></w:p></w:body></w:document>",
      word_ns, table("HiddenTable", {{"숨은 칸1", "숨은 칸2"}}),
      table("HiddenHeader", {{"머리1", "머리2"}, {"몸1", "몸2"}}, look_on),
      table("HiddenHeader", {{"꺼진머리1", "꺼진머리2"}, {"몸3", "몸4"}}, look_off),
      table("HiddenHeader", {{"룩없는머리1", "룩없는머리2"}, {"몸5", "몸6"}}),
      table("HiddenFirstCol", {{"첫열A", "둘열A"}, {"첫열B", "둘열B"}}, look_on),
      table("HiddenBand", {{"h1", "h2"}, {"b1", "b1"}, {"b2", "b2"}, {"b3", "b3"}}, look_on),
      table("InheritsHidden", {{"물려숨음"}}));
  temp_dir dir;
  const auto text = corvane::attach::package_text_from(
      make_zip(dir / "p.docx", {{"word/document.xml", body}, {"word/styles.xml", styles}}), "docx");
  EXPECT_EQ(text ? *text : "error: " + text.error(),
            "앞 문단\n\n---\n\n몸1\n몸2\n---\n꺼진머리1\n꺼진머리2\n몸3\n몸4\n---\n\n몸5\n몸6\n---\n\n둘열A\n\n둘열B\n---\n"
            "h1\nh2\nb1\nb1\n\nb3\nb3\n---\n\n---\n드러냄\n끝 문단\n\n");
}

// Text written as a CDATA section is text in every format, "<" and "&" as they stand, as
// LibreOffice shows it.
TEST(office_markup, cdata_is_text_in_every_format) {
  constexpr std::string_view cdata = "<![CDATA[씨데이터 글 a<b & c]]>";
  const auto with = [&](std::string_view xml) { return fmt::format(fmt::runtime(xml), cdata); };
  EXPECT_EQ(text_of("word/document.xml", with("<w:document><w:body><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:body></w:document>"), "docx"),
            "씨데이터 글 a<b & c\n\n");
  EXPECT_EQ(text_of("ppt/slides/slide1.xml", with("<p:sld><a:p><a:r><a:t>{}</a:t></a:r></a:p></p:sld>"), "pptx"),
            "\n[슬라이드 1]\n씨데이터 글 a<b & c\n\n");
  EXPECT_EQ(text_of("Contents/section0.xml", with("<hs:sec><hp:p><hp:run><hp:t>{}</hp:t></hp:run></hp:p></hs:sec>"), "hwpx"),
            "씨데이터 글 a<b & c\n\n");
  temp_dir dir;
  const auto sheet = corvane::attach::package_text_from(
      make_zip(dir / "p.xlsx",
               {{"xl/sharedStrings.xml", with("<sst><si><t>{}</t></si></sst>")},
                {"xl/worksheets/sheet1.xml",
                 with(R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>{}</t></is></c>)"
                      R"(<c r="B1" t="s"><v>0</v></c></row></sheetData></worksheet>)")}}),
      "xlsx");
  EXPECT_EQ(sheet ? *sheet : "error: " + sheet.error(), "\n[시트: sheet1]\n씨데이터 글 a<b & c\t씨데이터 글 a<b & c\n\n");
}
