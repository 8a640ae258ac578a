#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A cell's number format as a spreadsheet applies it to numbers that are no dates: sections for
// positive, negative, zero and text values; digits, decimals, thousands separators, scaling,
// percent and exponents; literal text and currency symbols; elapsed times in hours, minutes or
// seconds and clock times, with fractions of a second; conditions such as [<0] or [>=1000] that
// choose the section; a day of the month beside a time ("d "일" h"시간""), as a duration shows.
// What the reader does not understand (fractions, native numerals, other dates, a condition it
// cannot read) it leaves to the caller, who shows the number as the general format does, with
// its sign.
namespace corvane::attach {

// The code of a built-in format the workbook need not write out; empty for the general format,
// the dates (read by their ids) and the ones each locale fills in differently.
std::string_view builtin_format_code(uint32_t id);

// The time of day in a serial day number as LibreOffice shows it with `decimals` digits after
// the seconds: the whole seconds since midnight (86400 when it is all but the next day) and
// their fraction in `decimals` digits.
struct clock_time {
  int64_t seconds = 0;
  int64_t fraction = 0;
};
clock_time clock_time_of(double serial, int decimals);

class number_format {
 public:
  explicit number_format(std::string_view code);
  // The number as the format shows it (possibly empty, a section that hides it), or nothing
  // when the format is not one this reader applies. `stored` is the value as the file writes it:
  // an integer of 16 or 17 digits keeps the digits a double would round away. `date1904` is the
  // workbook's calendar, for a format that shows the day.
  std::optional<std::string> number(double value, std::string_view stored = {}, bool date1904 = false) const;
  // A text cell as the format's text section shows it; the text itself without one.
  std::string text(std::string_view text) const;

  enum class token_kind : uint8_t {
    literal,      // text shown as it stands
    digit,        // 0, # or ?
    point,        // the decimal point
    exponent,     // E+ / E- / e+ / e-: the text is the letter and the sign
    general,      // the number as the general format shows it
    text,         // @: the cell's text
    elapsed,      // [h], [mm], [ss]: the whole elapsed amount in that unit
    hours, minutes, seconds,
    day,          // d, dd: the day of the month
  };
  // A bracketed comparison that a value must pass for its section to show it.
  struct condition {
    enum class comparison : uint8_t { less, less_or_equal, greater, greater_or_equal, equal, not_equal };
    comparison op;
    double limit;
    bool holds(double value) const;
  };
  struct token {
    token_kind kind;
    std::string text;  // a literal's text, a placeholder's character, a unit's letters
  };
  struct section {
    std::vector<token> tokens;
    bool understood = true;
    bool grouped = false;  // thousands separators
    bool percent = false;
    int scale = 0;         // thousands the number is divided by
    bool general = false;
    bool exponent = false;
    std::string whole_places;     // the placeholders (0, # or ?) before the point
    std::string fraction_places;  // after it
    size_t exponent_places = 0;
    std::optional<condition> when;  // the condition written before the section, if any
    bool condition_written = false;  // readable or not: one that is not leaves `when` empty
  };

 private:
  struct value_in {
    double value;
    std::string_view stored;
    bool date1904;
  };
  std::optional<std::string> conditioned(const value_in& in) const;
  // The section a value takes when conditions choose: an index, or none when it passes none.
  std::optional<size_t> pick(double value) const;

  std::vector<section> sections_;
  // The sections numbers take: those before a text section ("0;-0;"글: "@" has two), at most three.
  size_t number_sections_ = 0;
  std::optional<size_t> text_section_;
  bool conditional_ = false;
};

}  // namespace corvane::attach
