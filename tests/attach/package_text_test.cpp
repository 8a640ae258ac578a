#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <random>
#include <zlib.h>

#include "attach/attach.hpp"
#include "attach/package_text.hpp"
#include "attach/text_codec.hpp"
#include "attach/xml_text.hpp"
#include "base/utf8.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

using corvane::attach::inflate_caps;
using corvane::attach::package_text_from;
using corvane::testing::make_zip;
using corvane::testing::temp_dir;
using corvane::testing::zip_entry;

std::string scanned(std::string_view xml) {
  std::string text, out;
  corvane::attach::scan_markup(xml, text);
  corvane::attach::tidy_lines(text, out);
  return out;
}

struct scan_case {
  const char* label;
  const char* xml;
  const char* text;
};

class markup_scan : public ::testing::TestWithParam<scan_case> {};

TEST_P(markup_scan, keeps_text_and_turns_the_table_tags_into_breaks) {
  EXPECT_EQ(scanned(GetParam().xml), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    package, markup_scan,
    ::testing::Values(
        scan_case{"word_paragraphs",
                  "<?xml version=\"1.0\"?>\n<w:document><w:body><w:p><w:r><w:t>One</w:t></w:r>"
                  "</w:p><w:p><w:r><w:t>Two</w:t></w:r></w:p></w:body></w:document>",
                  "\nOne\nTwo\n"},
        scan_case{"word_tab_stops_are_layout_not_tabs",
                  "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                  "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>",
                  "a\tb\n"},
        scan_case{"word_page_break_ends_the_line",
                  "<w:p><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t><w:br/><w:t>c</w:t></w:p>",
                  "a\nb\nc\n"},
        scan_case{"word_table_cells_are_lines",
                  "<w:tbl><w:tr><w:tc><w:p><w:t>A</w:t></w:p></w:tc><w:tc><w:p><w:t>B</w:t>"
                  "</w:p></w:tc></w:tr></w:tbl>",
                  "A\nB\n"},
        scan_case{"drawing_break_with_run_properties",
                  "<a:p><a:t>x</a:t><a:br/><a:t>y</a:t><a:br><a:rPr/></a:br><a:t>z</a:t></a:p>",
                  "x\ny\nz\n"},
        scan_case{"hwpx_tab_with_width",
                  "<hp:p><hp:t>a<hp:tab/>b<hp:tab width=\"400\" leader=\"0\" type=\"1\"/>c"
                  "<hp:lineBreak/>d<hp:nbSpace/>e<hp:fwSpace/>f</hp:t></hp:p>",
                  "a\tb\tc\nd e f\n"},
        scan_case{"sheet_cells_take_two_tabs",
                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>A1*2</f><v>4</v></c>"
                  "<c r=\"C1\" s=\"1\"/></row>",
                  "0\t\tA1*24\n"},
        scan_case{"entities_once_only",
                  "<w:t>&amp;lt; &lt;b&gt; &quot;q&quot; &apos;s&apos; &amp;#65; &#10;&#x1F600;&#44032;&#0;&#xD800;&#;</w:t>",
                  "&lt; <b> \"q\" 's' &#65;\n\xF0\x9F\x98\x80\xEA\xB0\x80&#0;&#xD800;&#;\n"},
        scan_case{"unclosed_tag_is_text", "<w:p><w:t>kept</w:t></w:p>tail <w:t a=&amp;",
                  "kept\ntail <w:t a=&\n"},
        scan_case{"blank_runs_collapse_trailing_space_goes",
                  "<w:p>a  \r</w:p><w:p> </w:p><w:p></w:p><w:p>\t</w:p><w:p>b\t</w:p>",
                  "a\n\nb\n"},
        scan_case{"comments_and_instructions_hold_no_text",
                  "<w:p>a<!-- <w:t>x</w:t> > --><?pi y > z?><!---->b</w:p>", "ab\n"},
        scan_case{"cdata_is_text_as_it_stands",
                  "<w:p><w:t><![CDATA[씨데이터 글 a<b & c &amp; ]]x]]]></w:t><![CDATA[]]>d<![CDATA[>]]></w:p>",
                  "씨데이터 글 a<b & c &amp; ]]x]d>\n"},
        scan_case{"no_markup", "just text", "just text\n"},
        scan_case{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Entries are scanned as they inflate, in pieces; the text must not depend on where the
// pieces are cut, and invalid UTF-8 must be caught wherever it falls.
TEST(package, scanning_in_pieces_equals_scanning_whole) {
  const std::string inputs[] = {
      "<?xml version=\"1.0\"?>\n<w:p><w:t>&amp;lt; 한글 &quot;q&quot;</w:t><w:tab/></w:p>",
      "text &amp&amp; &lt&gt; &apos;<w:br/>tail &am",
      "<hp:p><hp:t>a<hp:tab/>b</hp:t></hp:p>unclosed <w:t a=&amp; <b",
      "\xF0\x9F\x98\x80<a:p>\xEA\xB0\x80\xEA\xB0\x80</a:p>&#10;>>",
      "<w:p>bad \xE2\x82 byte</w:p>",
      "<w:p>cut at the end \xE2\x82",
      "<w:tabs><w:tab w:val=\"left\"/></w:tabs>&quot;&quot;&quot;",
      "<w:p>a<!-- x > y --><?pi a > b ?>b<!-- unclosed > ",
      "&#x1F600;&#44032;&#10;&#xD800;&#1234567890;&#x10FFFF;&#x10FFFF",
      "<w:t><![CDATA[a]]b]]]>c<![CDATA[x]>y]]]]>&amp;<![CDATA[]]><![CDATA[글 <w:p> & ]]]]><![CDATA[never ends ]]",
      "<![CDAT<![CDATA[>",
      "",
  };
  std::mt19937 rng(7);
  for (const auto& xml : inputs) {
    std::string whole;
    corvane::attach::scan_markup(xml, whole);
    const bool valid = corvane::utf8::is_valid(xml);
    for (int round = 0; round < 300; ++round) {
      std::string text;
      corvane::attach::markup_scanner scanner(text);
      bool ok = true;
      for (size_t at = 0; at < xml.size() && ok;) {
        const size_t len = 1 + rng() % (round % 3 == 0 ? 3 : 12);
        ok = scanner.feed(std::string_view(xml).substr(at, len));
        at += len;
      }
      ok = ok && scanner.finish();
      ASSERT_EQ(ok, valid) << xml;
      if (valid) {
        ASSERT_EQ(text, whole) << xml << " round " << round;
      }
    }
  }
}

// The tidier writes each line as it goes: fed in pieces (which never split a character), it must
// give what trimming each whole line at the end gives, for every White_Space character, invalid
// bytes (never white space) and runs of blank lines.
TEST(package, tidying_as_text_arrives_equals_tidying_whole_lines) {
  const auto reference = [](std::string_view text) {
    std::string out;
    bool last_blank = false;
    for (size_t start = 0; start < text.size();) {
      size_t nl = std::min(text.find('\n', start), text.size());
      const auto line = corvane::utf8::trim_end(text.substr(start, nl - start));
      if (!(line.empty() && last_blank)) out.append(line).push_back('\n');
      last_blank = line.empty();
      start = nl + 1;
    }
    return out;
  };
  const std::vector<std::string> alphabet = {
      "a", "한", "\xF0\x9F\x98\x80", " ", "\t", "\r", "\v", "\f", "\n", "\n", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80", "\xE3\x80\x81", "\x01",
      // invalid: drawn in every other round only
      "\xFF", "\xE3\x80", "\xC0\xA0", "\xED\xA0\x80"};
  const size_t valid_entries = alphabet.size() - 4;
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> pieces;
    std::string text;
    for (int n = int(rng() % 40); n > 0; --n) {
      std::string piece;
      for (int k = 1 + int(rng() % 4); k > 0; --k)
        piece += alphabet[rng() % (round % 2 ? valid_entries : alphabet.size())];
      text += piece;
      pieces.push_back(piece);
    }
    std::string whole, in_pieces;
    corvane::attach::tidy_lines(text, whole);
    // Bytes that are not UTF-8 may join across pieces only when whole: pieces are checked on the
    // valid texts.
    corvane::attach::line_tidier tidy(in_pieces);
    for (const auto& piece : pieces) tidy.append(piece);
    tidy.finish();
    ASSERT_EQ(whole, reference(text)) << round;
    if (corvane::utf8::is_valid(text)) {
      ASSERT_EQ(in_pieces, whole) << round;
    }
  }
}

TEST(package, entity_replacement_order) {
  using corvane::attach::xml_unescape;
  EXPECT_EQ(xml_unescape("&amp;lt;"), "&lt;");
  EXPECT_EQ(xml_unescape("&lt;&gt;&quot;&apos;&amp;"), "<>\"'&");
  EXPECT_EQ(xml_unescape("& &am &amp"), "& &am &amp");
  EXPECT_EQ(xml_unescape("&#10;&#x41;&#X41;&#x110000;&#12"), "\nAA&#x110000;&#12");
}

TEST(package, numbered_entry_keys) {
  using corvane::attach::section_order;
  using corvane::attach::slide_order;
  const std::pair<std::string, uint32_t> slides[] = {
      {"ppt/slides/slide2.xml", 2},
      {"ppt/slides/slide10.xml", 10},
      {"ppt/slides/slide+7.xml", 7},
      {"ppt/slides/slide-1.xml", 0},
      {"ppt/slides/slide.xml", 0},
      {"ppt/slides/slide1a.xml", 0},
      {"ppt/slides/slide4294967295.xml", 4294967295u},
      {"ppt/slides/slide4294967296.xml", 0},
      {"ppt/slides/slideppt/slides/slide3.xml.xml", 3},
      {"ppt/slides/slide0003.xml", 3},
  };
  for (const auto& [name, key] : slides) EXPECT_EQ(slide_order(name), key) << name;
  EXPECT_EQ(section_order("Contents/section12.xml"), 12u);
  EXPECT_EQ(section_order("Contents/section.xml"), 0u);
}

class package_files : public ::testing::Test {
 protected:
  std::string zip(const std::vector<zip_entry>& entries) {
    return make_zip(dir_ / "p.zip", entries);
  }
  std::string text_of(const std::vector<zip_entry>& entries, std::string_view ext,
                      inflate_caps caps = {}) {
    auto text = package_text_from(zip(entries), ext, caps);
    return text ? *text : "error: " + text.error();
  }
  static std::string slide(std::string_view text) {
    return "<p:sld><a:p><a:t>" + std::string(text) + "</a:t></a:p></p:sld>";
  }
  temp_dir dir_;
};

TEST_F(package_files, slides_follow_their_numbers_not_the_directory) {
  const auto text = text_of({{"ppt/slides/slide10.xml", slide("ten")},
                             {"ppt/slides/_rels/slide1.xml.rels", "<r/>"},
                             {"ppt/slides/slide2.xml", slide("two")},
                             {"ppt/slides/slide1.xml", slide("one")}},
                            "pptx");
  EXPECT_EQ(text, "\n[슬라이드 1]\none\n\n\n[슬라이드 2]\ntwo\n\n\n[슬라이드 3]\nten\n\n");
}

constexpr std::string_view damaged_note = "…(파일이 손상돼서 여기까지만 읽었어요)";
constexpr std::string_view altered_note = "…(파일이 손상돼서 글 일부가 틀렸을 수 있어요)";

TEST_F(package_files, a_damaged_slide_keeps_its_place_and_says_so) {
  std::string bytes = zip({{"ppt/slides/slide1.xml", slide("one")},
                           {"ppt/slides/slide2.xml", slide("TWO-STORED"), ZIP_CM_STORE},
                           {"ppt/slides/slide10.xml", slide("ten")}});
  // Damage the stored data (the local header stays intact): only the CRC test can tell.
  const auto at = bytes.find("TWO-STORED");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  const auto text = package_text_from(bytes, "pptx");
  ASSERT_TRUE(text.has_value());
  // The note comes before the text it concerns, after the slide's header.
  EXPECT_EQ(*text, fmt::format("\n[슬라이드 1]\none\n\n\n[슬라이드 2]\n{}\nXWO-STORED\n\n\n[슬라이드 3]\nten\n\n", altered_note));
}

// Little-endian fields of a ZIP file.
uint32_t field(std::string_view bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

// A Word document of three paragraphs whose first entry, document.xml, is damaged in its packed
// data or its CRC by `damage(bytes, data_offset, packed_size)`.
class damaged_word : public package_files {
 protected:
  damaged_word() {
    std::minstd_rand random(7);
    while (third_.size() < 20'000) third_ += "abcdefghijklmnopqrstuvwxyz0123456789-"[random() % 37];
    xml_ = "<w:document><w:body><w:p><w:r><w:t>첫째 문단</w:t></w:r></w:p><w:p><w:r><w:t>second paragraph</w:t>"
           "</w:r></w:p><w:p><w:r><w:t>" + third_ + "</w:t></w:r></w:p></w:body></w:document>";
  }
  template <typename Damage>
  std::string damaged(int32_t method, Damage&& damage) {
    std::string bytes = zip({{"word/document.xml", xml_, method}, {"word/styles.xml", "<w:styles/>"}});
    damage(bytes, 30 + field(bytes, 26, 2) + field(bytes, 28, 2), size_t(field(bytes, 18, 4)));
    auto text = package_text_from(bytes, "docx");
    return text ? *text : "error: " + text.error();
  }
  std::string third_, xml_;
};

// A changed byte fails the CRC test only: the whole text is read, a character that is no UTF-8
// shown as U+FFFD, and a note before it says the text may be wrong somewhere.
TEST_F(damaged_word, a_failed_crc_keeps_the_text_and_says_so) {
  struct row {
    const char* label;
    int32_t method;
    char byte;  // put in place of the "s" of "second", or, for 0, the CRC changed instead
    const char* second;
  };
  const row rows[] = {
      {"a stored letter changed", ZIP_CM_STORE, 'x', "xecond paragraph"},
      {"a stored letter turned into a byte that is no UTF-8", ZIP_CM_STORE, '\xF3', "\uFFFDecond paragraph"},
      {"the CRC of a deflated entry changed", ZIP_CM_DEFLATE, 0, "second paragraph"},
  };
  for (const auto& r : rows) {
    const auto text = damaged(r.method, [&](std::string& bytes, size_t data, size_t packed) {
      if (r.byte == 0) {
        // In the local header and in the central directory, which the reader goes by.
        const size_t central = bytes.find("PK\x01\x02", data + packed);
        ASSERT_NE(central, std::string::npos);
        for (const size_t at : {size_t(14), central + 16}) bytes[at] = char(bytes[at] ^ 0x5A);
      } else {
        const size_t at = bytes.find("second paragraph", data);
        ASSERT_LT(at, data + packed);
        bytes[at] = r.byte;
      }
    });
    EXPECT_EQ(text, fmt::format("{}\n첫째 문단\n{}\n{}\n\n", altered_note, r.second, third_)) << r.label;
  }
}

// Deflate data that breaks off: what inflated before the damage is read, every byte of it, and a
// note says the text ends there.
TEST_F(damaged_word, a_damaged_deflate_stream_is_read_up_to_the_damage) {
  std::string inflated;  // what zlib itself inflates of the damaged data before it fails
  const auto text = damaged(ZIP_CM_DEFLATE, [&](std::string& bytes, size_t data, size_t packed) {
    // A run of 0xFF bytes in the last quarter of the data, as long as it takes for zlib to fail
    // (rather than inflate other bytes that only the CRC test would tell).
    for (size_t run = 1; run <= 64 && inflated.empty(); ++run) {
      std::string packed_data = bytes.substr(data, packed);
      std::fill_n(packed_data.begin() + std::ptrdiff_t(packed * 3 / 4), run, '\xFF');
      std::string out(xml_.size() * 2, '\0');
      z_stream zs{};
      inflateInit2(&zs, -15);
      zs.next_in = reinterpret_cast<Bytef*>(packed_data.data());
      zs.avail_in = uInt(packed_data.size());
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = uInt(out.size());
      if (inflate(&zs, Z_FINISH) == Z_DATA_ERROR) {
        inflated = out.substr(0, zs.total_out);
        bytes.replace(data, packed, packed_data);
      }
      inflateEnd(&zs);
    }
    ASSERT_FALSE(inflated.empty()) << "no run of 0xFF made the deflate data fail";
  });
  const size_t third_from = inflated.find(third_.substr(0, 40));
  ASSERT_NE(third_from, std::string::npos) << "the damage fell before the third paragraph";
  const std::string third_read = inflated.substr(third_from, inflated.find('<', third_from) - third_from);
  EXPECT_EQ(text, fmt::format("첫째 문단\nsecond paragraph\n{}\n{}\n\n", third_read, damaged_note));
}

// A directory that gives a wrong inflated size while the data inflates to its end with the right
// CRC changed no byte of the text: nothing to say.
TEST_F(damaged_word, a_wrong_size_alone_says_nothing) {
  const auto text = damaged(ZIP_CM_DEFLATE, [](std::string& bytes, size_t data, size_t packed) {
    const size_t central = bytes.find("PK\x01\x02", data + packed);
    ASSERT_NE(central, std::string::npos);
    for (const size_t at : {size_t(22), central + 24}) bytes[at] = char(bytes[at] ^ 0x01);
  });
  EXPECT_EQ(text, fmt::format("첫째 문단\nsecond paragraph\n{}\n\n", third_));
}

// A package whose directory is cut off or points wrong is a damaged Office file, not a file of
// another kind; a file that never was one still says so.
TEST_F(damaged_word, a_broken_directory_is_damage) {
  const std::string whole = zip({{"word/document.xml", xml_}, {"word/styles.xml", "<w:styles/>"}});
  const size_t end_record = whole.rfind("PK\x05\x06");
  ASSERT_NE(end_record, std::string::npos);
  std::string wrong_offset = whole;
  wrong_offset[end_record + 16] = char(wrong_offset[end_record + 16] + 7);
  std::string wrong_signature = whole;
  wrong_signature[whole.find("PK\x01\x02") + 2] = 'x';
  const struct {
    const char* label;
    std::string bytes;
  } rows[] = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"cut before its end record", whole.substr(0, end_record)},
      {"a directory offset that points wrong", wrong_offset},
      {"a directory entry without its signature", wrong_signature},
      {"the first bytes alone", whole.substr(0, 10)},
  };
  for (const auto& r : rows) {
    const auto text = package_text_from(r.bytes, "docx");
    EXPECT_EQ(text ? *text : text.error(), "파일이 손상돼서 읽지 못했어요") << r.label;
    corvane::testing::write_file(dir_ / "cut.docx", r.bytes);
    const auto from_file = corvane::attach::package_text(dir_ / "cut.docx", "docx");
    EXPECT_EQ(from_file ? *from_file : from_file.error(), "파일이 손상돼서 읽지 못했어요") << r.label << ", from the file";
  }
}

TEST_F(damaged_word, damage_before_any_text_is_no_missing_text) {
  // Block type 3 does not exist: the data fails at its first byte.
  EXPECT_EQ(damaged(ZIP_CM_DEFLATE, [](std::string& bytes, size_t data, size_t) { bytes[data] = '\xFF'; }),
            "error: 파일이 손상돼서 읽지 못했어요");
}

TEST_F(package_files, a_slide_without_text_still_gives_its_header) {
  EXPECT_EQ(text_of({{"ppt/slides/slide1.xml", "<p:sld><p:pic/></p:sld>"}}, "pptx"),
            "\n[슬라이드 1]\n\n");
  EXPECT_EQ(text_of({{"ppt/presentation.xml", "<p/>"}}, "pptx"), "error: 안에서 글을 찾지 못했어요");
}

// Without a sheet list (a damaged or hand-made workbook) the sheets go by their numbers and
// are named after their entries.
TEST_F(package_files, sheets_without_a_workbook_go_by_their_numbers) {
  const auto text = text_of(
      {{"xl/worksheets/sheet2.xml", "<row><c t=\"s\"><v>1</v></c></row>"},
       {"xl/worksheets/sheet10.xml", "<row><c><v>10</v></c></row>"},
       {"xl/worksheets/sheet1.xml", "<row><c t=\"s\"><v>0</v></c><c><v>7</v></c></row>"},
       {"xl/sharedStrings.xml", "<sst><si><t>alpha</t></si><si><t>beta</t></si></sst>"}},
      "xlsx");
  EXPECT_EQ(text, "\n[시트: sheet1]\nalpha\t7\n\n\n[시트: sheet2]\nbeta\n\n\n[시트: sheet10]\n10\n\n");
  // A name that is not UTF-8 (an archive's directory holds any bytes) is no sheet name as it stands.
  EXPECT_EQ(text_of({{"xl/worksheets/sheet\x80.xml", "<row><c><v>3</v></c></row>"}}, "xlsx"),
            "\n[시트: sheet\uFFFD]\n3\n\n");
}

TEST_F(package_files, hwpx_sections_in_number_order) {
  const auto text =
      text_of({{"Contents/section1.xml", "<hp:p><hp:t>둘째</hp:t></hp:p>"},
               {"Contents/header.xml", "<hh:head>머리</hh:head>"},
               {"Contents/section0.xml", "<hp:p><hp:t>첫째</hp:t></hp:p>"}},
              "hwpx");
  EXPECT_EQ(text, "첫째\n\n둘째\n\n");
}

TEST_F(package_files, docx_reads_the_body_only) {
  EXPECT_EQ(text_of({{"word/header1.xml", "<w:p><w:t>head</w:t></w:p>"},
                     {"word/document.xml", "<w:p><w:t>body</w:t></w:p>"}},
                    "docx"),
            "body\n\n");
}

// Every kind of unreadable entry is skipped without a message; its siblings still read.
TEST_F(package_files, unreadable_entries_are_skipped) {
  struct row {
    const char* label;
    zip_entry bad;
  };
  const row rows[] = {
      {"bzip2", {"Contents/section1.xml", "<hp:p><hp:t>bz</hp:t></hp:p>", ZIP_CM_BZIP2}},
      {"invalid_utf8", {"Contents/section1.xml", "<hp:p><hp:t>\xFF</hp:t></hp:p>"}},
      {"pkware",
       {"Contents/section1.xml", "<hp:p><hp:t>pk</hp:t></hp:p>", ZIP_CM_DEFLATE, ZIP_EM_TRAD_PKWARE}},
      {"aes", {"Contents/section1.xml", "<hp:p><hp:t>aes</hp:t></hp:p>", ZIP_CM_DEFLATE, ZIP_EM_AES_256}},
  };
  // libzip must be able to write each kind, or the rows would prove nothing.
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
  ASSERT_TRUE(zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1));
  ASSERT_TRUE(zip_encryption_method_supported(ZIP_EM_AES_256, 1));
  for (const auto& r : rows) {
    EXPECT_EQ(text_of({{"Contents/section0.xml", "<hp:p><hp:t>zero</hp:t></hp:p>"}, r.bad,
                       {"Contents/section2.xml", "<hp:p><hp:t>two</hp:t></hp:p>"}},
                      "hwpx"),
              "zero\n\ntwo\n\n")
        << r.label;
  }
}

constexpr std::string_view too_large_note = "…(압축을 풀면 너무 커서 여기까지만 읽었어요)";

// An entry is read up to the cap and no further: what lies before it is kept, and a note says
// the text ends there.
TEST_F(package_files, inflated_size_is_capped_at_the_boundary) {
  const std::string body = "<w:p><w:t>" + std::string(984, 'a') + "</w:t></w:p>";  // 1,006 bytes
  ASSERT_EQ(body.size(), 1006u);
  const inflate_caps exact{.entry = 1006, .total = 1u << 20};
  const inflate_caps under{.entry = 1005, .total = 1u << 20};
  EXPECT_EQ(text_of({{"word/document.xml", body}}, "docx", exact), std::string(984, 'a') + "\n\n");
  EXPECT_EQ(text_of({{"word/document.xml", body}}, "docx", under),
            std::string(984, 'a') + "\n" + std::string(too_large_note) + "\n\n");
}

TEST_F(package_files, the_total_inflate_budget_stops_further_entries) {
  std::vector<zip_entry> slides;
  for (int i = 1; i <= 5; ++i)
    slides.push_back({"ppt/slides/slide" + std::to_string(i) + ".xml", std::string(990, 'x')});
  const auto text = text_of(slides, "pptx", {.entry = 1000, .total = 2500});
  EXPECT_NE(text.find("[슬라이드 2]"), std::string::npos);
  // The third slide inflates as far as the budget goes and says so; none comes after it.
  EXPECT_NE(text.find("[슬라이드 3]\n" + std::string(too_large_note)), std::string::npos) << text;
  EXPECT_EQ(text.find("[슬라이드 4]"), std::string::npos);
}

TEST_F(package_files, a_zip_bomb_is_refused_by_the_default_cap) {
  // 129 MiB of zero bytes (a sparse file, streamed into the archive) pack into a few hundred
  // kilobytes; zero bytes are valid UTF-8, so only the cap keeps them out. No text comes before
  // it: the document is too large to read, which is not to say it holds no text.
  const std::string big = dir_ / "zeros";
  corvane::testing::write_file(big, "");
  std::filesystem::resize_file(big, 129u << 20);
  const auto bytes = zip({{.name = "word/document.xml", .from_file = big}});
  EXPECT_LT(bytes.size(), 1u << 20);
  const auto text = package_text_from(bytes, "docx");
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), "압축을 풀면 너무 커서 읽지 못했어요");
}

// A long log table whose body inflates past the cap reads as a smaller one does: its text up to
// the output stop, the rest never inflated.
TEST_F(package_files, a_body_past_the_cap_is_read_up_to_the_output_stop) {
  std::string xml = "<w:document><w:body><w:tbl>";
  for (int i = 0; xml.size() < 1'200'000; ++i)
    xml += fmt::format("<w:tr><w:tc><w:p><w:r><w:t>2025-03-{:02} 09:{:02}</w:t></w:r></w:p></w:tc><w:tc><w:p>"
                       "<w:r><w:t>요청 {} 처리 완료</w:t></w:r></w:p></w:tc></w:tr>",
                       i % 28 + 1, i % 60, i);
  xml += "</w:tbl></w:body></w:document>";
  const std::vector<zip_entry> document = {{"word/document.xml", xml}};
  const auto whole = text_of(document, "docx");
  ASSERT_GT(whole.size(), corvane::attach::package_output_stop);
  const auto capped = text_of(document, "docx", {.entry = 1'000'000, .total = 1u << 30});
  EXPECT_TRUE(capped == whole) << capped.substr(0, 200);
}

TEST_F(package_files, output_stops_in_the_sheet_that_passes_240000_bytes) {
  const auto rows = [](int count) {
    std::string sheet = "<worksheet><sheetData>";
    for (int i = 0; i < count; ++i) sheet += "<row><c t=\"inlineStr\"><is><t>word" + std::to_string(i % 10) + "</t></is></c></row>";
    return sheet + "</sheetData></worksheet>";
  };
  const std::string marker = "<worksheet><sheetData><row><c><v>4242</v></c></row></sheetData></worksheet>";
  const auto text = text_of({{"xl/worksheets/sheet1.xml", rows(50'000)}, {"xl/worksheets/sheet2.xml", marker}}, "xlsx");
  EXPECT_GT(text.size(), 240'000u);
  EXPECT_LT(text.size(), 240'004u);
  EXPECT_EQ(text.find("4242"), std::string::npos);
  EXPECT_NE(text_of({{"xl/worksheets/sheet1.xml", rows(1'000)}, {"xl/worksheets/sheet2.xml", marker}}, "xlsx")
                .find("4242"),
            std::string::npos);
}

// A document past the output stop is read only as far as the stop: its text is the start of
// what the whole entry, scanned and tidied at once, gives. The paragraphs put trailing white
// space, blank runs, entities and three-byte characters at every offset, so some of them fall on
// the stop and on the pieces the entry inflates in.
TEST_F(package_files, a_document_past_the_stop_gives_the_start_of_its_whole_text) {
  const char* const shapes[] = {"<w:p><w:r><w:t>보고서 &amp; 매출 {}</w:t></w:r></w:p>",
                                "<w:p><w:t>tail spaces {}   </w:t><w:tab/></w:p>",
                                "<w:p></w:p><w:p> </w:p><w:p>\t</w:p>",
                                "<w:p><w:t>wide blank {}\u3000</w:t></w:p>",
                                "<w:p><w:t>&lt;{}&gt;</w:t><w:br/><w:t>둘째 줄</w:t></w:p>"};
  std::string xml = "<w:document><w:body>";
  for (int i = 0; xml.size() < 3'000'000; ++i) {
    std::string paragraph = shapes[i % 5];
    if (const auto at = paragraph.find("{}"); at != std::string::npos)
      paragraph.replace(at, 2, std::string(size_t(i % 7), 'x') + std::to_string(i));
    xml += paragraph;
  }
  std::string whole_text, whole;
  corvane::attach::scan_markup(xml + "</w:body></w:document>", whole_text);
  corvane::attach::tidy_lines(whole_text, whole);
  whole += '\n';
  ASSERT_GT(whole.size(), 2 * corvane::attach::package_output_stop);

  const auto text = text_of({{"word/document.xml", xml + "</w:body></w:document>"}}, "docx");
  ASSERT_GT(text.size(), corvane::attach::package_output_stop);
  EXPECT_LT(text.size(), corvane::attach::package_output_stop + 4);
  EXPECT_TRUE(corvane::utf8::is_valid(text));
  // Compared without printing them: a difference would print megabytes.
  const auto differ = std::ranges::mismatch(text, whole).in1 - text.begin();
  EXPECT_EQ(size_t(differ), text.size()) << "the text differs from byte " << differ;
  EXPECT_TRUE(corvane::attach::truncate_text(text) == corvane::attach::truncate_text(whole));

  // Past the stop nothing is inflated or tested: a byte that is not UTF-8 there goes unseen.
  EXPECT_TRUE(text_of({{"word/document.xml", xml + "\xFF</w:body></w:document>"}}, "docx") == text);
}

TEST_F(package_files, files_that_are_not_packages) {
  EXPECT_EQ(package_text_from("plain text", "docx").error(), "오피스 파일 모양이 아니에요");
  EXPECT_EQ(package_text_from("", "xlsx").error(), "오피스 파일 모양이 아니에요");
  EXPECT_EQ(text_of({{"other.xml", "<a>text</a>"}}, "docx"), "error: 안에서 글을 찾지 못했어요");
  EXPECT_EQ(text_of({{"word/document.xml", "<w:p> \t </w:p>"}}, "docx"),
            "error: 안에서 글을 찾지 못했어요");
  EXPECT_EQ(corvane::attach::package_text(dir_ / "missing.docx", "docx").error(),
            "파일을 열 수 없어요: No such file or directory (os error 2)");
}

TEST_F(package_files, read_attachment_prefixes_package_text) {
  make_zip(dir_ / "memo.docx", {{"word/document.xml", "<w:p><w:t>hello</w:t></w:p>"}});
  EXPECT_EQ(corvane::read_attachment(dir_ / "memo.docx")->dump(),
            R"({"text":"[붙인 파일: memo.docx]\nhello\n\n","type":"text"})");
}

}  // namespace
