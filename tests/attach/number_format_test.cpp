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
  for (const auto& c : cases) {
    const auto shown = number_format(c.code).number(c.value);
    ASSERT_TRUE(shown.has_value()) << c.code << " with " << c.value << ": expected \"" << c.shown << "\", not applied";
    EXPECT_EQ(*shown, c.shown) << c.code << " with " << c.value;
  }
}

// Formats the reader does not apply leave the number to the general format; clock times and
// dates to the date reading.
TEST(number_format, leaves_what_it_does_not_understand) {
  const shown_case cases[] = {
      {"[>10]0.0;0", 12.5, ""}, {"[DBNum1]General", 1234, ""}, {"# ?/?", 0.5, ""},
      {"h:mm", 0.5, ""},        {"yyyy-mm-dd", 45366, ""},      {"mm:ss", 0.5, ""},
      {"@", 5, ""},             {"0.00\"", 5, ""},              {"[h]:mm AM/PM", 0.5, ""},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(number_format(c.code).number(c.value).has_value()) << c.code << " was applied";
  // Longer than any spreadsheet writes: every cell would walk it.
  EXPECT_EQ(number_format(std::string(255, '0')).number(5), std::string(254, '0') + "5");
  EXPECT_FALSE(number_format(std::string(256, '#')).number(5).has_value());
}

TEST(number_format, text_cells_through_the_text_section) {
  EXPECT_EQ(number_format("0;-0;0;\"[\"@\"]\"").text("abc"), "[abc]");
  EXPECT_EQ(number_format("@").text("abc"), "abc");
  EXPECT_EQ(number_format("0.00").text("abc"), "abc");
  EXPECT_EQ(number_format("_(* #,##0_);_(* (#,##0);_(* \"-\"??_);_(@_)").text("합계"), " 합계 ");
}

}  // namespace
