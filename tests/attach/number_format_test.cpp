// Numbers through their cell's number format, as LibreOffice shows the same cells (each
// expected text was read off a sheet LibreOffice saved as shown).
#include <gtest/gtest.h>

#include "attach/number_format.hpp"

namespace {

using corvane::attach::number_format;

struct shown_case {
  const char* code;
  double value;
  const char* shown;
};

template <size_t n>
void expect_shown(const shown_case (&cases)[n]) {
  for (const auto& c : cases) {
    const auto shown = number_format(c.code).number(c.value);
    ASSERT_TRUE(shown.has_value()) << c.code << " with " << c.value << ": expected \"" << c.shown << "\", not applied";
    EXPECT_EQ(*shown, c.shown) << c.code << " with " << c.value;
  }
}

TEST(number_format, shows_numbers_as_the_spreadsheet_does) {
  const shown_case cases[] = {
      // Elapsed times count the whole amount in the bracketed unit; the rest is cut, not rounded.
      {"[h]:mm", 1.5, "36:00"},
      {"[h]:mm:ss", 2.25, "54:00:00"},
      {"[mm]:ss", 1.5, "2160:00"},
      {"[ss]", 1.5, "129600"},
      {"[h]:mm", 0.25, "6:00"},
      {"[hh]:mm", 0.25, "06:00"},
      {"[h]:mm", -1.5, "-36:00"},
      {"[h]:mm", 1.4999, "35:59"},
      {"[h]:mm", 1.49999999, "36:00"},
      {"[mm]", 0.0416, "59"},
      {"[ss]", 0.000011, "01"},
      {"[hh]:mm:ss.00", 2.5, "60:00:00.00"},
      {"[h]\"시간\" mm\"분\"", 1.5, "36시간 00분"},
      {"[h]:mm;@", 1.5, "36:00"},
      // Percent, decimals, separators, leading zeros.
      {"0.0%", 0.125, "12.5%"},
      {"0%", 0.125, "13%"},
      {"0%%", 0.5, "50%%"},
      {"00000", 123, "00123"},
      {"00.00", 7, "07.00"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"0.00", 2.675, "2.68"},
      {"#,##0", 1e20, "100,000,000,000,000,000,000"},
      {"0,0", 1234, "1,234"},
      {"#,###", 0, ""},
      {"#,##0,", 1234.5, "1"},
      {"#,##0.0,,\"M\"", 1234567, "1.2M"},
      {"0.000,", 1234, "1.234"},
      {"#.##", 5, "5"},
      {"#.##", 5.5, "5.5"},
      {"#.##", 0.5, ".5"},
      {"#.#", 0, ""},
      {"0.??", 0.5, "0.5 "},
      {"???.0", 12, " 12.0"},
      {"0.0#", 1234.5678, "1234.57"},
      {"0.0#", 1234, "1234.0"},
      {"000-0000-0000", 1012345678, "010-1234-5678"},
      {"#-##", 123, "1-23"},
      {"0-0", 12345, "1234-5"},
      {"# ##0", 1234, "1 234"},
      {"?,???", 5, "    5"},
      {"0.", 5, "5"},
      {".00", 5.5, "5.50"},
      // Literal text, quoted, escaped or bare, and currency symbols.
      {"0\"개\"", 3, "3개"},
      {"0\\ \\k\\g", 42, "42 kg"},
      {"0%\"점\"", 100, "10000%점"},
      {"#,##0 \"원\"", 1234, "1,234 원"},
      {"\"Total: \"0", 1234, "Total: 1234"},
      {"General\"원\"", 1234, "1234원"},
      {"[$₩-412]#,##0", 1500, "₩1,500"},
      {"[$₩-412]#,##0", -1500, "-₩1,500"},
      {"[$₩-412]#,##0;[$₩-412]-#,##0", -5, "₩-5"},
      {"\\₩#,##0", 1234, "₩1,234"},
      {"₩#,##0", 1234, "₩1,234"},
      {"$#,##0", 1234, "$1,234"},
      {"[$$-409]#,##0.00", 1234.5, "$1,234.50"},
      {"[$€-407] #,##0.00", 1234.5, "€ 1,234.50"},
      {"#,##0.00 [$€-407]", 1234.5, "1,234.50 €"},
      {"[$USD] #,##0", 1234, "USD 1,234"},
      {"[$-412]#,##0", 1234, "1,234"},
      {"[Blue]#,##0", 1234, "1,234"},
      // Sections: positive; negative; zero. A negative section shows the number without its
      // minus; a single section puts the minus in front, unless the number rounds to nothing.
      {"\"$\"#,##0.00_);(\"$\"#,##0.00)", -42.5, "($42.50)"},
      {"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)", 42.5, "$42.50 "},
      {"0;(0)", -5, "(5)"},
      {"#,##0;[Red]-#,##0", -1234, "-1,234"},
      {"#,##0;[Red]#,##0", -1234, "1,234"},
      {"#,##0;", -1234, ""},
      {"0.00;-0.00;\"zero\"", 0, "zero"},
      {"0;-0;;@", 0, ""},
      {"0.0;(0.0);-", 0, "-"},
      {"0.0;(0.0);-", -0.04, "(0.0)"},
      {"\"+\"0;\"-\"0;0", -3, "-3"},
      {"[Red]General;[Blue]-General", -1234.5, "-1234.5"},
      {"0.00", -0.001, "0.00"},
      {"0", -0.4, "0"},
      {"#,##0.00;(#,##0.00)", -1e-10, "(0.00)"},
      // Blanks as wide as a character, fills left out.
      {"_(* #,##0_);_(* (#,##0);_(* \"-\"??_);_(@_)", 1234, " 1,234 "},
      {"_(* #,##0_);_(* (#,##0);_(* \"-\"??_);_(@_)", 0, " -   "},
      {"0*-", 5, "5"},
      {"0_원", 5, "5  "},  // a blank as wide as a Hangul syllable
      {"*-0", 5, "5"},
      // Exponents.
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.00012, "1.20E-04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.00E+00", -12345, "-1.23E+04"},
      {"0.00E+0", 12345678.9, "1.23E+7"},
      {"0.00e+00", 12345, "1.23e+04"},
      {"0.00E-00", 12345, "1.23E04"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"##0.0E+0", 999.96, "1.0E+3"},
      {"##0.0E+0", 0.000123, "123.0E-6"},
      {"0.0E+00", 9.96, "1.0E+01"},
      {"00.00E+00", 12345, "01.23E+04"},
  };
  expect_shown(cases);
}

// Conditions choose the section in Excel's order, as LibreOffice reads them: the first section
// whose condition holds, then the second (which, without a condition of its own, takes the rest),
// then the third. A "[<0]" or "[<=0]" section before one other is the negative section and
// shows no minus; under any other condition a negative number keeps it, in front.
TEST(number_format, conditions_choose_the_section) {
  const shown_case cases[] = {
      {"[<0]\"손실 \"0;\"이익 \"0", -5, "손실 5"},
      {"[<0]\"손실 \"0;\"이익 \"0", 5, "이익 5"},
      {"[<0]\"손실 \"0;\"이익 \"0", 0, "이익 0"},
      {"[< 0]\"손실 \"0;\"이익 \"0", -5, "손실 5"},
      {"[<0]\"손실 \"0", -5, "손실 5"},
      {"[<0]\"손실 \"0.0;[>0]\"이익 \"0.0", -5, "손실 5.0"},
      {"[Red][<0]-0;[Blue]0", -5, "-5"},
      {"[Red][<0]-0;[Blue]0", 5, "5"},
      {"[<0]0;0", -5, "5"},
      {"[<0](0);0", -5, "(5)"},
      {"[<=0]\"이하 \"0;0", -5, "이하 5"},
      {"[<=0]\"이하 \"0;0", 0, "이하 0"},
      {"[<=0]\"이하 \"0;0", 5, "5"},
      {"[<0]General;General", -5.5, "5.5"},
      {"[<0]0.00E+00;0", -12345, "1.23E+04"},
      {"[<0][h]:mm;[h]:mm", -1.5, "36:00"},
      {"[<=-1]\"적자 \"#,##0;\"흑자 \"#,##0", -5, "-적자 5"},
      {"[<=-1]\"적자 \"#,##0;\"흑자 \"#,##0", 5, "흑자 5"},
      {"[=-3]\"셋\"0;0", -3, "-셋3"},
      {"[=-3]\"셋\"0;0", 3, "3"},
      {"[=-0]\"영\";0", 0, "영"},
      {"[=0]\"영\";0", 0, "영"},
      {"[<>0]0;\"영\"", -5, "-5"},
      {"[<>0]0;\"영\"", 0, "영"},
      {"[Red][<=100]0;[Blue][>100]0", -5, "-5"},
      {"[Red][<=100]0;[Blue][>100]0", 150, "150"},
      {"[<1]0.00;0", -5, "-5.00"},
      {"[>-1]0.0;0", -0.5, "-0.5"},
      {"[>-1]0.0;0", -5, "5"},  // the second section takes negative numbers alone
      {"[<-5]0;[>5]0;0", -10, "-10"},
      {"[<-5]0;[>5]0;0", 3, "3"},
      {"[<0]0;0;\"영\";\"T\"@", -5, "-5"},
      {"[<0]0;0;\"영\";\"T\"@", 0, "영"},
      {"[>=1000]#,##0,\"K\";0", 1500, "2K"},
      {"[>=1000]#,##0,\"K\";0", 999, "999"},
      {"[>=1E3]0,\"K\";0", 1500, "2K"},
      {"[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 2500000, "2.5M"},
      {"[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 1500, "1.5K"},
      {"[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 50, "50"},
      {"[>100]0\"+\";[<=100]0", 150, "150+"},
      {"[>100]0\"+\";[<=100]0", 50, "50"},
      {"[>10]0.0;0", 12.5, "12.5"},
      {"[>10]0.0;0", 5, "5"},
      {"[>10]0;[<-10]0", -20, "20"},
      {"[=1]\"하나\";[=2]\"둘\";0", 1, "하나"},
      {"[=1]\"하나\";[=2]\"둘\";0", 2, "둘"},
      {"[=1]\"하나\";[=2]\"둘\";0", 3, "3"},
      {"[>0]\"+\"0;[<0]\"-\"0;0", -5, "-5"},
      {"[>0]\"+\"0;[<0]\"-\"0;0", 5, "+5"},
      {"[>0]\"+\"0;[<0]\"-\"0;0", 0, "0"},
      {"[>=0]0;-0", -5, "-5"},
      {"[>5]0;[<-5]-0;\"중간 \"0", -10, "-10"},
      {"[>5]0;[<-5]-0;\"중간 \"0", 3, "중간 3"},
      {"[<=-1]\"적자 \"#,##0;[>=1]\"흑자 \"#,##0;\"없음\"", -0.5, "없음"},
      {"[<=-1]\"적자 \"#,##0;[>=1]\"흑자 \"#,##0;\"없음\"", 0.5, "없음"},
      {"[<0.5]\"낮음\";\"높음\"", 0.3, "낮음"},
      {"[>=0.5]\"오후\";\"오전\"", 0.25, "오전"},
      {"[>=100][Red]0;0", 150, "150"},
  };
  expect_shown(cases);
}

// Where LibreOffice reads a sign wrong, the reader keeps the number's meaning: a section that
// positive numbers share shows a negative one with its minus (LibreOffice shows -2000 under
// [>=1000]#,##0,"K";0 as 2000, a loss as a gain), and a section that writes its own minus gets
// no second one (LibreOffice: --2.5M).
TEST(number_format, conditions_never_lose_or_double_a_sign) {
  const shown_case cases[] = {
      {"[>=1000]#,##0,\"K\";0", -2000, "-2000"},
      {"[>=1000]#,##0,\"K\";0", -5, "-5"},
      {"[=-3]\"셋\"0;0", -4, "-4"},
      {"[>100]0\"+\";[<=100]0", -5, "-5"},
      {"[>10]0.0;0", -20, "-20"},
      {"[=1]\"하나\";[=2]\"둘\";0", -3, "-3"},
      {"[<-5]0;[>5]0;0", -3, "-3"},
      {"[>=100][Red]0;0", -150, "-150"},
      {"[=0]\"영\";0", -5, "-5"},
      {"[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", -1500, "-1500"},
      {"[<=-1]\"적자 \"#,##0;\"흑자 \"#,##0", -0.5, "-흑자 1"},
      {"[<=-1000000]-0.0,,\"M\";0", -2500000, "-2.5M"},
      {"[<0]-0;0;\"영\"", -5, "-5"},
  };
  expect_shown(cases);
}

// A condition the reader cannot read, or one no section passes, leaves the plain number with its
// sign to the general format (LibreOffice shows -5 under [>x]0;0 and under [>0]0 as 5).
TEST(number_format, a_value_no_condition_places_is_left_to_the_general_format) {
  const shown_case cases[] = {
      {"[>x]0;0", -5, ""},      {"[>]0;0", -5, ""},        {"[<0][>5]0;0", -5, ""}, {"[>0]0", -5, ""},
      {"[>10]0;[<-10]0", 5, ""}, {"[>10]0;[<-10]0", -5, ""}, {"[<0]\"손실 \"0", 5, ""},
      {"[<0]\"손실 \"0.0;[>0]\"이익 \"0.0", 0, ""}, {"0;[<0]0", -5, ""}, {"[<0]0;0;[=0]0", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(number_format(c.code).number(c.value).has_value()) << c.code << " with " << c.value << " was applied";
}

// Tenths, hundredths and thousandths of a second after the seconds, as LibreOffice shows them
// (values as openpyxl stores the seconds in the comment). A clock takes its seconds to ten
// microseconds, cuts them, and rounds the fraction without reaching the next second; an elapsed
// amount rounds half up and carries.
TEST(number_format, fractions_of_a_second) {
  const shown_case cases[] = {
      {"mm:ss.0", 0.0009658564814814815, "01:23.5"},  // 83.45 s
      {"mm:ss.0", 0.0009658563657407407, "01:23.4"},  // 83.44999 s
      {"mm:ss.0", 0.000964699074074074, "01:23.3"},   // 83.35 s, just under in binary
      {"mm:ss.0", 0.0009635416666666666, "01:23.3"},  // 83.25 s
      {"mm:ss.0", 0.0006939814814814815, "00:59.9"},  // 59.96 s: never the next second
      {"mm:ss.0", 0.04237569444444444, "01:01.3"},    // 3661.26 s: the hour is not shown
      {"mm:ss.0", -0.0009658564814814815, "58:36.6"},  // the day before
      {"ss.00", 0.0009658564814814815, "23.45"},
      {"ss.00", 0.000965925925925926, "23.46"},  // 83.456 s
      {"ss.00", 0.0006943981481481481, "59.99"},  // 59.996 s
      {"ss.0", 5.787037037037037e-07, "00.1"},  // 0.05 s
      {"ss.0", 4.050925925925925e-06, "00.4"},  // 0.35 s
      {"s.0", 0.0009658564814814815, "23.5"},
      {"h:mm:ss.000", 0.3960083726851851, "9:30:15.123"},
      {"h:mm:ss.000", 0.9999999953703703, "23:59:59.999"},
      {"h:mm:ss.0", 0.99999999, "23:59:59.9"},
      {"hh:mm:ss.00", 0.5452213541666666, "13:05:07.13"},
      {"hh:mm:ss.00", 1.500965856481481, "12:01:23.45"},
      {"h:mm:ss.0", 45366.50008391204, "12:00:07.3"},
      {"h:mm:ss.0", 45366.500083912, "12:00:07.3"},  // as LibreOffice saves it: 7.2499965 s
      {"hh:mm:ss.0;@", 0.5452228009259259, "13:05:07.3"},
      {"mm:ss.0;\"음수\"", -0.0009658564814814815, "음수"},
      {"mm:ss.0000", 0.0009659349537037036, "01:23.4568"},
      {"mm:ss.0\"초\"", 0.0009658564814814815, "01:23.5초"},
      {"[h]:mm:ss.0", 1.500965856481481, "36:01:23.5"},
      {"[h]:mm:ss.0", -0.0009658564814814815, "-0:01:23.5"},
      {"[h]:mm:ss.0", 0.0006939814814814815, "0:01:00.0"},  // 59.96 s carries
      {"[h]:mm:ss.00", 0.052376331018518525, "1:15:25.32"},  // 4525.315 s
      {"[h]:mm:ss.00", 0.04957173599537037, "1:11:23.00"},   // 4282.99799 s
      {"[mm]:ss.00", 0.04237563657407407, "61:01.26"},       // 3661.255 s
      {"[mm]:ss.00", 0.031851099537037034, "45:51.94"},      // 2751.935 s, just under in binary
      {"[h]:mm:ss.000", 2.5, "60:00:00.000"},
      // Whole seconds: a clock cuts them, an elapsed amount rounds them.
      {"mm:ss", 0.0009675925925925925, "01:23"},       // 83.6 s
      {"[mm]:ss", 0.0009675925925925925, "01:24"},
      {"[h]:mm:ss", 0.0009664351851851851, "0:01:23"},  // 83.5 s, just under in binary
      {"h:mm:ss", 0.9999999, "23:59:59"},
      {"h:mm", 0.0009675925925925925, "0:01"},
      {"hh:mm:ss", 1.4999, "11:59:51"},
  };
  expect_shown(cases);
  // Built-in formats 45 and 47, which a workbook names by number only.
  EXPECT_EQ(number_format(corvane::attach::builtin_format_code(47)).number(0.0009658564814814815), "01:23.5");
  EXPECT_EQ(number_format(corvane::attach::builtin_format_code(45)).number(0.0009658564814814815), "01:23");
}

// Formats the reader does not apply leave the number to the general format; dates to the date
// reading.
TEST(number_format, leaves_what_it_does_not_understand) {
  const shown_case cases[] = {
      {"[DBNum1]General", 1234, ""}, {"# ?/?", 0.5, ""},  {"yyyy-mm-dd", 45366, ""}, {"mm", 0.5, ""},
      {"mmm", 0.5, ""},              {"@", 5, ""},        {"0.00\"", 5, ""},         {"[h]:mm AM/PM", 0.5, ""},
      {"h:mm AM/PM", 0.5, ""},       {"h:mm.0", 0.5, ""}, {"hhh:mm", 0.5, ""},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(number_format(c.code).number(c.value).has_value()) << c.code << " was applied";
  // Longer than any spreadsheet writes: every cell would walk it.
  EXPECT_EQ(number_format(std::string(255, '0')).number(5), std::string(254, '0') + "5");
  EXPECT_FALSE(number_format(std::string(256, '#')).number(5).has_value());
}

// An integer of 16 or 17 digits (an account or card number) keeps the digits the file stores,
// which a double rounds away; a format that asks for fewer rounds them.
TEST(number_format, long_integers_keep_their_stored_digits) {
  struct stored_case {
    const char* code;
    const char* stored;
    const char* shown;
  };
  const stored_case cases[] = {
      {"0", "4000123456789017", "4000123456789017"},
      {"0", "-4000123456789017", "-4000123456789017"},
      {"#", "4000123456789017", "4000123456789017"},
      {"#,##0", "4000123456789017", "4,000,123,456,789,017"},
      {"#,##0", "-4000123456789017", "-4,000,123,456,789,017"},
      {"0;-0;0", "4000123456789017", "4000123456789017"},
      {"00000000000000000", "4000123456789017", "04000123456789017"},
      {"00000000000000000", "1234567890123456", "01234567890123456"},
      {"0.00", "4000123456789017", "4000123456789017.00"},
      {"#,##0.00", "4000123456789017", "4,000,123,456,789,017.00"},
      {"0.0;(0.0);@\"님\"", "-4000123456789017", "(4000123456789017.0)"},
      {"0,", "4000123456789017", "4000123456789"},
      {"0,", "-4000123456789017", "-4000123456789"},
      {"0.0,,\"M\"", "4000123456789017", "4000123456.8M"},
      {"0.0E+00", "4000123456789017", "4.0E+15"},
      {"0%", "4000123456789017", "400012345678902000%"},
  };
  for (const auto& c : cases) {
    const auto shown = number_format(c.code).number(std::stod(c.stored), c.stored);
    ASSERT_TRUE(shown.has_value()) << c.code << " with " << c.stored;
    EXPECT_EQ(*shown, c.shown) << c.code << " with " << c.stored;
  }
}

// A day beside a time shows the day of the month, so a duration under a month reads as days and
// hours; the 1900 calendar's serial 1 is 1 January.
TEST(number_format, a_day_beside_a_time) {
  const shown_case cases[] = {
      {"d \"일\" h\"시간\"", 25.0 / 24, "1 일 1시간"},
      {"d \"일\" hh:mm", 45366.5, "15 일 12:00"},
      {"dd h", 45352.25, "01 6"},
      {"d h:mm:ss", 45366.99999999, "16 0:00:00"},
  };
  expect_shown(cases);
  EXPECT_EQ(number_format("d h").number(1, {}, true), "2 0") << "1904 calendar";
  EXPECT_FALSE(number_format("d h").number(-1).has_value());
  EXPECT_FALSE(number_format("dddd h").number(45366).has_value()) << "a weekday is a date";
}

TEST(number_format, text_cells_through_the_text_section) {
  EXPECT_EQ(number_format("0;-0;0;\"[\"@\"]\"").text("abc"), "[abc]");
  // Fewer than four sections: a last one that shows the text is the text's, literals and all,
  // and the numbers keep to the sections before it.
  EXPECT_EQ(number_format("0;-0;\"글: \"@").text("홍길동"), "글: 홍길동");
  EXPECT_EQ(number_format("0.0;(0.0);@\"님\"").text("김"), "김님");
  EXPECT_EQ(number_format("0.0;(0.0);@\"님\"").number(0), "0.0");
  EXPECT_EQ(number_format("0.0;(0.0);@\"님\"").number(-5), "(5.0)");
  EXPECT_EQ(number_format("0;@").text("홍길동"), "홍길동");
  EXPECT_EQ(number_format("0;@").number(-5), "-5");
  EXPECT_EQ(number_format("@").text("abc"), "abc");
  EXPECT_EQ(number_format("0.00").text("abc"), "abc");
  EXPECT_EQ(number_format("_(* #,##0_);_(* (#,##0);_(* \"-\"??_);_(@_)").text("합계"), " 합계 ");
}

}  // namespace
