/*
 * Checks how the shell reads what a page sends it: the language tag, the hit rectangle and the
 * link to open. Tables of cases call the three decoders directly, and one test takes the rectangle
 * through the command table, so that the row registered for the command is shown to use the same
 * decoding and error text. The tests share no state and can run in any order.
 */
#include "shell/shell_args.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <nlohmann/json.hpp>

#include "framework/command_table.hpp"
#include "shell/shell.hpp"

namespace corvane {
namespace {

using nlohmann::json;

struct lang_case {
  const char* name;
  const char* lang;
  bool english;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const lang_case& c, std::ostream* os) { *os << c.name; }


class set_lang_choice : public testing::TestWithParam<lang_case> {};

TEST_P(set_lang_choice, picks_the_language) {
  EXPECT_EQ(lang_is_english(GetParam().lang), GetParam().english);
}

// Korean is chosen when the tag, with blanks trimmed from both ends, begins with "ko" in either
// letter case; anything else, an empty tag included, means English. So "  KO\t" is trimmed to "KO"
// and gives false, while a blank between k and o is kept and gives true. The names become part of
// the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    tags, set_lang_choice,
    testing::Values(lang_case{"ko", "ko", false}, lang_case{"ko_kr", "ko-KR", false},
                    lang_case{"upper_with_blanks", "  KO\t", false},
                    lang_case{"unicode_blanks", "\u3000ko\u00A0", false}, lang_case{"kor", "kor", false},
                    lang_case{"en", "en", true}, lang_case{"ja", "ja", true},
                    lang_case{"lone_k", "k", true}, lang_case{"empty", "", true},
                    lang_case{"blanks_only", "   ", true}, lang_case{"ko_not_at_start", "en-ko", true},
                    // Unicode white space counts as white space at either end.
                    lang_case{"ideographic_space_before", "\u3000ko", false},
                    lang_case{"no_break_space_around", "\u00a0KO-kr\u00a0", false},
                    lang_case{"em_space_and_line_separator", "\u2003\u2028ko", false},
                    lang_case{"en_with_ideographic_space", " en\u3000", true},
                    lang_case{"space_inside_the_tag", "k\u3000o", true},
                    lang_case{"ideographic_space_only", "\u3000", true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty want with no error is an accepted call that clears the rectangle; with an error, want
// is not looked at.
struct rect_case {
  const char* name;
  const char* arg;  // nullptr: key absent
  std::optional<hover::css_rect> want;
  const char* error;  // nullptr: accepted
};
void PrintTo(const rect_case& c, std::ostream* os) { *os << c.name; }


class set_hit_rect_arg : public testing::TestWithParam<rect_case> {};

TEST_P(set_hit_rect_arg, decodes_or_refuses) {
  const auto& c = GetParam();
  // An absent key is passed as a null pointer, unlike the text "null", which is parsed to a JSON
  // null and passed by address. Both must clear the rectangle.
  json v = c.arg ? json::parse(c.arg) : json();
  auto got = decode_hit_rect(c.arg ? &v : nullptr);
  if (c.error) {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
  } else {
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, c.want);
  }
}

// Objects are read by member name, so order is free and extras are ignored, while a list must have
// exactly four numbers in the order x, y, w, h. The error texts are compared whole, so any change
// of wording fails here.
INSTANTIATE_TEST_SUITE_P(
    args, set_hit_rect_arg,
    testing::Values(
        rect_case{"object_with_extra_member", R"({"x":1,"y":2,"w":3,"h":4,"z":9})", hover::css_rect{1, 2, 3, 4}, nullptr},
        rect_case{"object_with_fractions", R"({"h":4.5,"w":3.25,"y":-2,"x":0.5})", hover::css_rect{0.5, -2, 3.25, 4.5}, nullptr},
        rect_case{"list_of_four", "[1,2,3,4]", hover::css_rect{1, 2, 3, 4}, nullptr},
        rect_case{"absent_clears", nullptr, std::nullopt, nullptr},
        rect_case{"null_clears", "null", std::nullopt, nullptr},
        rect_case{"list_of_three", "[1,2,3]", std::nullopt, "invalid length 3, expected struct Rect with 4 elements"},
        rect_case{"list_of_five", "[1,2,3,4,5]", std::nullopt, "invalid length 5, expected struct Rect with 4 elements"},
        rect_case{"object_without_h", R"({"x":1,"y":2,"w":3})", std::nullopt, "missing field `h`"},
        rect_case{"member_not_a_number", R"({"x":"1","y":2,"w":3,"h":4})", std::nullopt, "invalid type: string \"1\", expected f64"},
        rect_case{"list_member_not_a_number", "[1,2,null,4]", std::nullopt, "invalid type: null, expected f64"},
        rect_case{"string", R"("1,2,3,4")", std::nullopt, "invalid type: string \"1,2,3,4\", expected struct Rect"},
        rect_case{"number", "7", std::nullopt, "invalid type: number 7, expected struct Rect"}),
    [](const auto& info) { return std::string(info.param.name); });

// The framework decodes the rect once, with the row's own check, and the body gets the result.
TEST(set_hit_rect_row, hands_the_body_the_rect_decoded) {
  framework::command_table table = page_commands();
  const auto* row = table.find("set_hit_rect");
  ASSERT_NE(row, nullptr);
  // Each pair is the arguments before and after decoding. An accepted rectangle becomes a list of
  // four whichever form it came in, so z is dropped; null stays null, and an absent key is not
  // added.
  const std::pair<json, json> cases[] = {
      {{{"rect", {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4.5}, {"z", 9}}}}, {{"rect", {1.0, 2.0, 3.0, 4.5}}}},
      {{{"rect", {1, 2, 3, 4}}}, {{"rect", {1.0, 2.0, 3.0, 4.0}}}},
      {{{"rect", nullptr}}, {{"rect", nullptr}}},
      {json::object(), json::object()},
  };
  // Decoding rewrites args in place, so the loop works on a copy of each pair and keeps the input
  // for the failure message.
  for (auto [args, want] : cases) {
    const json given = args;
    EXPECT_EQ(framework::command_table::decode_args("set_hit_rect", *row, args), std::nullopt) << given;
    EXPECT_EQ(args, want) << given;
  }
  // A refusal carries the decoder's own message behind a prefix naming the argument and the
  // command.
  json refused = {{"rect", {1, 2, 3}}};
  EXPECT_EQ(framework::command_table::decode_args("set_hit_rect", *row, refused),
            "invalid args `rect` for command `set_hit_rect`: invalid length 3, expected struct Rect with 4 elements");
}

struct link_case {
  const char* name;
  const char* url;
  bool allowed;
};
void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }


class open_link_prefix : public testing::TestWithParam<link_case> {};

TEST_P(open_link_prefix, allows_only_the_four_prefixes) {
  EXPECT_EQ(link_allowed(GetParam().url), GetParam().allowed);
}

// The comparison is by exact characters from the start of the address. The maker's prefix ends in
// a slash, which refuses both the bare host and a longer host that merely begins with it: after
// "kr" comes "." where "/" is needed.
INSTANTIATE_TEST_SUITE_P(
    urls, open_link_prefix,
    testing::Values(link_case{"maker_root", "https://corvane.kr/", true},
                    link_case{"maker_deeper_path", "https://corvane.kr/download?v=2", true},
                    link_case{"music", "https://music.youtube.com/watch?v=abc", true},
                    link_case{"console", "https://console.anthropic.com/settings/keys", true},
                    link_case{"setup_docs", "https://code.claude.com/docs/en/setup", true},
                    link_case{"setup_docs_anchor", "https://code.claude.com/docs/en/setup#install", true},
                    link_case{"other_docs_page", "https://code.claude.com/docs/en/overview", false},
                    link_case{"letter_case_differs", "https://Corvane.kr/", false},
                    link_case{"prefix_inside_not_at_start", "https://evil.example/?https://corvane.kr/", false},
                    link_case{"host_suffix_trick", "https://corvane.kr.evil.example/", false},
                    link_case{"plain_http", "http://corvane.kr/", false},
                    link_case{"no_slash_after_host", "https://corvane.kr", false},
                    link_case{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The count is asserted first because p[3] is read next.
TEST(open_link_prefix, four_prefixes_in_order) {
  auto p = allowed_link_prefixes();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[3], "https://code.claude.com/docs/en/setup");
}

}  // namespace
}  // namespace corvane
