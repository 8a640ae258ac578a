#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>

#include "attach/attach.hpp"
#include "attach/hwp_records.hpp"
#include "attach/hwp_text.hpp"
#include "attach/text_codec.hpp"
#include "tests/attach/fixtures.hpp"

namespace {

namespace hwp = corvane::testing::hwp;
using corvane::attach::hwp_text_from;
using corvane::testing::deflate_raw;
using corvane::testing::make_cfb;

std::string walked(std::string_view section) {
  std::string out;
  corvane::attach::walk_hwp_records(section, out);
  return out;
}

struct para_case {
  const char* label;
  std::u16string units;
  const char* text;
};

class hwp_paragraph : public ::testing::TestWithParam<para_case> {};

TEST_P(hwp_paragraph, controls_become_breaks_or_vanish) {
  EXPECT_EQ(corvane::attach::hwp_para_text(hwp::units(GetParam().units)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    hwp, hwp_paragraph,
    ::testing::Values(
        para_case{"tab_control_takes_eight_units", u"A" + hwp::control(9) + u"B\r", "A\tB"},
        para_case{"table_control_gives_nothing", hwp::control(11) + u"\r", ""},
        para_case{"line_break_is_one_unit", u"위\n아래\r", "위\n아래"},
        para_case{"hyphen_and_blanks", u"a\x18" u"b\x1E" u"c\x1F" u"d", "a-b c d"},
        para_case{"codes_25_to_29_vanish_alone", u"a\x19\x1A\x1B\x1C\x1D" u"b", "ab"},
        para_case{"code_0_is_one_unit", std::u16string(u"a") + u'\0' + u"b", "ab"},
        para_case{"field_controls", u"x" + hwp::control(3) + u"y" + hwp::control(4) + u"z",
                  "xyz"},
        para_case{"control_cut_short_at_the_end", u"x\x0B", "x"},
        para_case{"surrogate_pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        para_case{"lone_surrogate", u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(hwp, an_odd_last_byte_is_ignored) {
  EXPECT_EQ(corvane::attach::hwp_para_text(hwp::units(u"AB") + "C"), "AB");
}

TEST(hwp, record_walk) {
  const std::u16string big(2100, u'가');  // 4,202 bytes with the end mark: an extended size
  std::string big_text;
  for (int i = 0; i < 2100; ++i) big_text += "가";
  struct row {
    const char* label;
    std::string section;
    std::string text;
  };
  const row rows[] = {
      {"paragraphs_in_order", hwp::para(u"하나") + hwp::para(u"둘"), "하나\n둘\n"},
      {"other_tags_are_skipped", hwp::record(68, "xxxx") + hwp::para(u"본문"), "본문\n"},
      {"levels_are_all_read",
       hwp::para(u"표 밖") + hwp::record(71, " lbt", 1) + hwp::record(72, "", 2) + hwp::para(u"셀", 2) + hwp::para(u"뒤"),
       "표 밖\n셀\n뒤\n"},
      {"blank_paragraph_adds_nothing", hwp::para(u"  ") + hwp::para(u"a  "), "a\n"},
      {"extended_size", hwp::para(big) + hwp::para(u"뒤"), big_text + "\n뒤\n"},
      {"extended_size_marker_on_short_data",
       hwp::record(67, hwp::units(u"짧음"), 0, true) + hwp::para(u"뒤"), "짧음\n뒤\n"},
      {"truncated_record_keeps_earlier_text",
       hwp::para(u"앞") + hwp::para(u"뒤").substr(0, 30), "앞\n"},
      {"size_word_missing", hwp::para(u"앞") + std::string("\x43\x00\xF0\xFF", 4), "앞\n"},
      {"short_tail", hwp::para(u"앞") + "\x01\x02", "앞\n"},
      {"empty", "", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(walked(r.section), r.text) << r.label;
}

// Damaged bytes read as records would give invented text; the walk stops at the first record no
// writer makes, keeps what came before and says the section is not whole.
TEST(hwp, record_walk_stops_at_a_record_no_writer_makes) {
  std::string tag_damaged = hwp::para(u"앞") + hwp::para(u"뒤");
  tag_damaged[hwp::para(u"앞").size()] = '\x03';  // the second paragraph header's tag becomes 3
  const struct {
    const char* label;
    std::string section;
    const char* text;
  } rows[] = {
      {"a_tag_below_the_first_record_tag", tag_damaged, "앞\n"},
      {"two_levels_below_the_record_before", hwp::para(u"앞") + hwp::para(u"뒤", 2), "앞\n"},
      {"a_section_that_starts_below_the_top", hwp::para(u"뒤", 1), ""},
  };
  for (const auto& r : rows) {
    std::string text;
    EXPECT_FALSE(corvane::attach::walk_hwp_records(r.section, text)) << r.label;
    EXPECT_EQ(text, r.text) << r.label;
  }
}

// Compressed sections are walked as they inflate: records cut between pieces must come out
// the same as from the whole section.
TEST(hwp, walking_in_pieces_equals_walking_whole) {
  const std::string sections[] = {
      hwp::para(u"하나") + hwp::record(68, "xxxx") + hwp::para(u"A" + hwp::control(9) + u"B"),
      hwp::para(std::u16string(2100, u'가')) + hwp::para(u"뒤"),
      hwp::para(u"앞") + hwp::para(u"뒤").substr(0, 30),
      hwp::para(u"앞") + "\x01\x02",
      hwp::para(u"앞") + hwp::para(u"뒤", 2) + hwp::para(u"끝"),
  };
  std::mt19937 rng(11);
  for (const auto& section : sections) {
    std::string whole;
    const bool complete = corvane::attach::walk_hwp_records(section, whole);
    for (int round = 0; round < 200; ++round) {
      std::string text;
      corvane::attach::hwp_record_walker walker(text);
      for (size_t at = 0; at < section.size();) {
        const size_t len = 1 + rng() % (round % 2 ? 7 : 300);
        walker.feed(std::string_view(section).substr(at, len));
        at += len;
      }
      ASSERT_EQ(text, whole) << "round " << round;
      ASSERT_EQ(walker.finish(), complete);
    }
  }
}

TEST(hwp, raw_inflate_is_capped_and_refuses_damage) {
  const std::string plain(10'000, 'z');
  const std::string packed = deflate_raw(plain);
  const std::string large(3'000'000, 'q');
  struct row {
    const char* label;
    std::string data;
    uint64_t cap;
    std::optional<std::string> plain;
  };
  const row rows[] = {
      {"whole_within_the_cap", packed, 10'000, plain},
      {"one_byte_over_the_cap", packed, 9'999, std::nullopt},
      {"cut_in_half", packed.substr(0, packed.size() / 2), 1 << 20, std::nullopt},
      {"not_deflate", "\xFF\xFF\xFF\xFF", 1 << 20, std::nullopt},
      {"no_bytes", "", 1 << 20, std::nullopt},
      {"empty_stream_with_no_room", deflate_raw(""), 0, ""},
      {"outgrows_the_first_buffer", deflate_raw(large), 3'000'000, large},
  };
  for (const auto& r : rows) EXPECT_EQ(corvane::attach::inflate_raw(r.data, r.cap), r.plain) << r.label;

  // One inflater serves a document's sections in turn: whatever the stream before it did
  // (damage, the cap), the next one decodes as if it came first.
  corvane::attach::raw_inflater shared;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& r : rows) {
      std::string out;
      const bool whole = shared.inflate(r.data, r.cap, [&](std::string_view piece) { out += piece; });
      EXPECT_EQ(whole ? std::optional(out) : std::nullopt, r.plain) << r.label << ", pass " << pass;
    }
  }
}

// HWP documents built as real Compound File Binary containers.
class hwp_documents : public ::testing::Test {
 protected:
  static std::string doc(uint8_t flags, std::map<std::string, std::string> streams) {
    streams["FileHeader"] = hwp::file_header(flags);
    return make_cfb(streams);
  }
  static std::string text_of(const std::string& bytes, corvane::attach::inflate_caps caps = {}) {
    auto text = hwp_text_from(bytes, caps);
    return text ? *text : "error: " + text.error();
  }
  static std::string preview(std::u16string_view text) { return hwp::units(text); }
};

TEST_F(hwp_documents, compressed_sections_in_order) {
  const auto bytes = doc(hwp::compressed,
                         {{"BodyText/Section0", deflate_raw(hwp::para(u"첫 구역"))},
                          {"BodyText/Section1", deflate_raw(hwp::para(u"A" + hwp::control(9) + u"B"))}});
  EXPECT_EQ(text_of(bytes), "첫 구역\nA\tB\n");
}

TEST_F(hwp_documents, uncompressed_sections_are_read_as_they_are) {
  EXPECT_EQ(text_of(doc(0, {{"BodyText/Section0", hwp::para(u"평문")}})), "평문\n");
}

TEST_F(hwp_documents, a_gap_in_the_section_numbers_ends_the_body) {
  const auto bytes = doc(0, {{"BodyText/Section0", hwp::para(u"0")},
                             {"BodyText/Section1", hwp::para(u"1")},
                             {"BodyText/Section3", hwp::para(u"3")}});
  EXPECT_EQ(text_of(bytes), "0\n1\n");
}

// Sections are taken by number, while the container lists them in its own order (shorter
// names first); numbers that change digit count show the order is the number's.
TEST_F(hwp_documents, thousands_of_sections_are_read_in_order) {
  corvane::testing::temp_dir dir;
  const std::set<uint32_t> with_text{0, 9, 10, 99, 100, 999, 1000, 4321, 7999};
  const std::string path = dir / "sections.hwp";
  corvane::testing::make_cfb_file(
      path, hwp::sectioned_document(8000, hwp::compressed, [&](uint32_t n) {
        return with_text.contains(n) ? u"구역 " + corvane::testing::utf16_digits(n)
                                     : std::u16string();
      }));
  std::string expected;
  for (uint32_t n : with_text) expected += "구역 " + std::to_string(n) + "\n";

  // How the read's time grows with the number of sections is the attach bench's to check.
  const auto text = corvane::attach::hwp_text(path);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, expected);
}

// A damaged section is read as far as it makes sense, and the text says where it stops and which
// section it was (Hangul numbers them from 1), so a cut document never reads as a short one.
TEST_F(hwp_documents, a_damaged_section_says_where_its_text_stops) {
  std::string six;
  for (const char16_t* line : {u"하나", u"둘", u"셋", u"넷", u"다섯", u"여섯"}) six += hwp::para(line);
  // The third paragraph's text record claims more bytes than the stream holds.
  std::string past_end = six;
  const size_t third_text = hwp::para(u"하나").size() + hwp::para(u"둘").size() + hwp::record(66, std::string(22, '\0')).size();
  past_end[third_text + 3] = '\x7F';
  std::mt19937 rng(5);
  std::string random(400, '\0');
  for (char& c : random) c = char(rng());
  const std::string next = deflate_raw(hwp::para(u"Section 2: A4 landscape"));
  const auto read = [&](const std::string& section) {
    return text_of(doc(hwp::compressed, {{"BodyText/Section0", section}, {"BodyText/Section1", next}}));
  };
  EXPECT_EQ(read(deflate_raw(past_end)), "하나\n둘\n…(구역 1: 파일이 손상돼서 뒷부분은 읽지 못했어요)\nSection 2: A4 landscape\n");
  EXPECT_EQ(read(random), "…(구역 1: 파일이 손상돼서 읽지 못했어요)\nSection 2: A4 landscape\n");
  // Cut short: what inflated before the cut, in whole paragraphs, then the note.
  const std::string cut = deflate_raw(six).substr(0, deflate_raw(six).size() - 6);
  const auto cut_text = read(cut);
  EXPECT_TRUE(cut_text.starts_with("하나\n둘\n")) << cut_text;
  EXPECT_TRUE(cut_text.ends_with("…(구역 1: 파일이 손상돼서 뒷부분은 읽지 못했어요)\nSection 2: A4 landscape\n")) << cut_text;
  // Uncompressed, and in a second section: the same note at the same place.
  const std::string stored = six.substr(0, six.size() - 5);
  EXPECT_EQ(text_of(doc(0, {{"BodyText/Section0", hwp::para(u"첫 구역")}, {"BodyText/Section1", stored}})),
            "첫 구역\n하나\n둘\n셋\n넷\n다섯\n…(구역 2: 파일이 손상돼서 뒷부분은 읽지 못했어요)\n");
}

TEST_F(hwp_documents, a_long_section_is_read_to_its_end_for_damage_but_text_stops_early) {
  std::string section;
  for (int i = 0; i < 40'000; ++i) section += hwp::para(u"긴 본문의 한 문단입니다 " + std::u16string(1, u'0' + i % 10));
  const std::string packed = deflate_raw(section);
  const auto text = text_of(doc(hwp::compressed, {{"BodyText/Section0", packed},
                                                  {"BodyText/Section1", deflate_raw(hwp::para(u"다음"))}}));
  std::string whole;
  corvane::attach::walk_hwp_records(section, whole);
  ASSERT_GT(whole.size(), 1'000'000u);
  // Past the output stop the section adds little more (at most one inflated piece's text),
  // the next section is not read, and what reaches the model is the same.
  EXPECT_GT(text.size(), 240'000u);
  EXPECT_LT(text.size(), 700'000u);
  EXPECT_EQ(text.find("다음"), std::string::npos);
  EXPECT_EQ(corvane::attach::truncate_text(text), corvane::attach::truncate_text(whole));
  // A section that passes the inflate cap only after its text passed the output stop reads as
  // one within the cap does.
  const auto capped = text_of(doc(hwp::compressed, {{"BodyText/Section0", packed},
                                                    {"BodyText/Section1", deflate_raw(hwp::para(u"다음"))}}),
                              {.entry = 1'000'000, .total = 1u << 30});
  EXPECT_EQ(capped.find("다음"), std::string::npos);
  EXPECT_EQ(corvane::attach::truncate_text(capped), corvane::attach::truncate_text(whole));
  // Damage at the very end, past the stop: the text read stands, and the note says the section
  // is not whole.
  const std::string cut = packed.substr(0, packed.size() - 2);
  const auto damaged = text_of(doc(hwp::compressed, {{"BodyText/Section0", cut},
                                                     {"BodyText/Section1", deflate_raw(hwp::para(u"다음"))}}));
  EXPECT_EQ(corvane::attach::truncate_text(damaged), corvane::attach::truncate_text(whole));
  EXPECT_TRUE(damaged.ends_with("…(구역 1: 파일이 손상돼서 뒷부분은 읽지 못했어요)\n"));
}

// A section that inflates past the cap before the text is long enough is left out, and the
// text says which one and why (Hangul numbers sections from 1).
TEST_F(hwp_documents, a_section_over_the_inflate_cap_is_named_where_it_was_left_out) {
  const std::string big = hwp::para(std::u16string(600, u'x'));
  const auto bytes = doc(hwp::compressed, {{"BodyText/Section0", deflate_raw(hwp::para(u"첫"))},
                                           {"BodyText/Section1", deflate_raw(big)},
                                           {"BodyText/Section2", deflate_raw(hwp::para(u"ok"))}});
  EXPECT_EQ(text_of(bytes, {.entry = 1000, .total = 1 << 20}),
            "첫\n…(구역 2: 압축을 풀면 너무 커서 읽지 않았어요)\nok\n");
  EXPECT_EQ(text_of(bytes, {.entry = big.size(), .total = 1 << 20}).size(), 608u);

  // With no other text, the preview stands in and says why; without one, the error does.
  const corvane::attach::inflate_caps small{.entry = 1000, .total = 1 << 20};
  EXPECT_EQ(text_of(doc(hwp::compressed, {{"BodyText/Section0", deflate_raw(big)}, {"PrvText", preview(u"미리")}}), small),
            "미리\n…(본문이 압축을 풀면 너무 커서 앞부분 미리보기만 읽었어요)");
  EXPECT_EQ(text_of(doc(hwp::compressed, {{"BodyText/Section0", deflate_raw(big)}}), small),
            "error: 본문이 압축을 풀면 너무 커서 읽지 못했어요");
}

TEST_F(hwp_documents, header_flags_and_refusals) {
  const auto body = deflate_raw(hwp::para(u"본문"));
  struct row {
    const char* label;
    std::string bytes;
    std::string text;
  };
  std::string short_header = make_cfb({{"FileHeader", hwp::file_header(0).substr(0, 39)}});
  std::string wrong_sig = hwp::file_header(0);
  wrong_sig[0] = 'h';
  const row rows[] = {
      {"password_before_distribution",
       doc(hwp::password | hwp::distribution | hwp::compressed,
           {{"BodyText/Section0", body}, {"PrvText", preview(u"미리")}}),
       "error: 암호가 걸린 한글 파일이라 못 읽어요"},
      {"not_a_compound_file", "HWP Document File V3.00 \x1A\x01\x02\x03\x04\x05",
       "error: 한글 파일 모양이 아니에요"},
      {"empty_file", "", "error: 한글 파일 모양이 아니에요"},
      {"another_compound_file", make_cfb({{"WordDocument", "\xEC\xA5"}}),
       "error: 한글 파일 머리를 못 읽었어요"},
      {"short_header", short_header, "error: 한글 5.0 파일이 아니에요 (아주 옛날 한글은 못 읽어요)"},
      {"wrong_signature", make_cfb({{"FileHeader", wrong_sig}}),
       "error: 한글 5.0 파일이 아니에요 (아주 옛날 한글은 못 읽어요)"},
  };
  for (const auto& r : rows) EXPECT_EQ(text_of(r.bytes), r.text) << r.label;
}

TEST_F(hwp_documents, preview_fallbacks_say_why) {
  const auto body = deflate_raw(hwp::para(u"본문"));
  const std::string prv = preview(u"미리보기\r\n둘째 줄\r\n");
  struct row {
    const char* label;
    std::string bytes;
    std::string text;
  };
  const row rows[] = {
      {"distribution_reads_the_preview",
       doc(hwp::distribution | hwp::compressed, {{"BodyText/Section0", body}, {"PrvText", prv}}),
       "미리보기\r\n둘째 줄\r\n\n…(배포용 문서라 앞부분 미리보기만 읽었어요)"},
      {"distribution_without_preview",
       doc(hwp::distribution | hwp::compressed, {{"BodyText/Section0", body}}),
       "error: 안에서 글을 찾지 못했어요"},
      {"body_without_text",
       doc(hwp::compressed, {{"BodyText/Section0", deflate_raw(hwp::para(u"  "))}, {"PrvText", prv}}),
       "미리보기\r\n둘째 줄\r\n\n…(본문에서 글을 찾지 못해 앞부분 미리보기만 읽었어요)"},
      {"damaged_body",
       doc(hwp::compressed, {{"BodyText/Section0", "\xFF\xFF garbage"}, {"PrvText", prv}}),
       "미리보기\r\n둘째 줄\r\n\n…(본문이 손상되어 앞부분 미리보기만 읽었어요)"},
      {"blank_preview", doc(0, {{"PrvText", preview(u" \r\n")}}),
       "error: 안에서 글을 찾지 못했어요"},
      {"odd_preview_byte", doc(0, {{"PrvText", preview(u"미리") + "X"}}),
       "미리\n…(본문에서 글을 찾지 못해 앞부분 미리보기만 읽었어요)"},
  };
  for (const auto& r : rows) EXPECT_EQ(text_of(r.bytes), r.text) << r.label;
}

TEST_F(hwp_documents, read_attachment_names_a_locked_file) {
  corvane::testing::temp_dir dir;
  corvane::testing::write_file(dir / "잠김.hwp", doc(hwp::password, {}));
  const std::vector<std::string> paths{dir / "잠김.hwp"};
  const auto [blocks, errors] = corvane::read_attachments(paths);
  EXPECT_TRUE(blocks.empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "잠김.hwp: 암호가 걸린 한글 파일이라 못 읽어요");
}

}  // namespace
