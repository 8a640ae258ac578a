#include "attach/number_format.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace corvane::attach {
namespace {

using token_kind = number_format::token_kind;
using section = number_format::section;

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The length of the UTF-8 character that starts at `at`, cut short at the end of the text.
size_t char_length(std::string_view text, size_t at) {
  const auto lead = uint8_t(text[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - at);
}

// Whether a character takes two columns, as Hangul and CJK ideographs do.
bool wide(std::string_view character) {
  if (character.size() != 3) return false;  // the wide ranges are all three bytes in UTF-8
  const uint32_t c = (uint32_t(uint8_t(character[0])) & 0x0F) << 12 | (uint32_t(uint8_t(character[1])) & 0x3F) << 6 |
                     (uint32_t(uint8_t(character[2])) & 0x3F);
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

// The sections of a code, split at the semicolons that are not quoted, escaped or bracketed.
std::vector<std::string_view> split_sections(std::string_view code) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const size_t close = code.find(']', i);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == ';') {
      parts.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(code.substr(start));
  return parts;
}

bool colour_name(std::string_view name) {
  for (const std::string_view colour : {"black", "blue", "cyan", "green", "magenta", "red", "white", "yellow"})
    if (equals_ignoring_case(name, colour)) return true;
  if (name.size() > 5 && equals_ignoring_case(name.substr(0, 5), "color")) {
    for (const char c : name.substr(5))
      if (c < '0' || c > '9') return false;
    return true;
  }
  return false;
}

// "[<=-1]", "[>=1E3]", "[< 0]": a comparison and a number, blanks allowed around it.
std::optional<number_format::condition> parse_condition(std::string_view inside) {
  using comparison = number_format::condition::comparison;
  static constexpr std::pair<std::string_view, comparison> operators[] = {
      {"<=", comparison::less_or_equal}, {">=", comparison::greater_or_equal}, {"<>", comparison::not_equal},
      {"<", comparison::less},           {">", comparison::greater},           {"=", comparison::equal},
  };
  for (const auto& [text, op] : operators) {
    if (!inside.starts_with(text)) continue;
    std::string_view number = inside.substr(text.size());
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    if (number.starts_with('+')) number.remove_prefix(1);
    double limit = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), limit);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(limit))
      return std::nullopt;
    return number_format::condition{op, limit};
  }
  return std::nullopt;
}

// A bracketed part: a currency symbol ("[$₩-412]" shows ₩, "[$-412]" names only the
// language), a colour, a condition, or an elapsed-time unit ("[h]", "[mm]"). Anything else (a
// native numeral system, a condition it cannot read, a second condition) the reader does not
// apply.
void bracketed(std::string_view inside, section& part) {
  if (!inside.empty() && (inside[0] == '<' || inside[0] == '>' || inside[0] == '=')) {
    const auto condition = parse_condition(inside);
    if (!condition || part.condition_written) {
      part.understood = false;
      part.when.reset();
    } else {
      part.when = condition;
    }
    part.condition_written = true;
    return;
  }
  if (!inside.empty() && inside[0] == '$') {
    const std::string_view symbol = inside.substr(1, inside.find('-') - 1);
    if (!symbol.empty()) part.tokens.push_back({token_kind::literal, std::string(symbol)});
    return;
  }
  if (colour_name(inside)) return;
  const char unit = inside.empty() ? 0 : lower(inside[0]);
  if (unit == 'h' || unit == 'm' || unit == 's') {
    for (const char c : inside)
      if (lower(c) != unit) part.understood = false;
    part.tokens.push_back({token_kind::elapsed, std::string(inside.size(), unit)});
    return;
  }
  part.understood = false;
}

void push_literal(section& part, std::string_view text) {
  if (!part.tokens.empty() && part.tokens.back().kind == token_kind::literal && part.tokens.back().text != ",")
    part.tokens.back().text += text;
  else
    part.tokens.push_back({token_kind::literal, std::string(text)});
}

// A bare comma between digit placeholders groups the thousands; after the last placeholder each
// divides by a thousand; elsewhere it is a comma.
void place_commas(section& part, const std::vector<bool>& bare) {
  std::vector<number_format::token> kept;
  bool after_point = false;
  for (size_t i = 0; i < part.tokens.size(); ++i) {
    const auto& token = part.tokens[i];
    if (token.kind == token_kind::point) after_point = true;
    if (!bare[i]) {
      kept.push_back(token);
      continue;
    }
    size_t before = i, after = i + 1;
    while (before > 0 && bare[before - 1]) --before;
    while (after < part.tokens.size() && bare[after]) ++after;
    const bool digit_before = before > 0 && part.tokens[before - 1].kind == token_kind::digit;
    const bool digit_after = after < part.tokens.size() && part.tokens[after].kind == token_kind::digit;
    if (digit_before && digit_after && !after_point) part.grouped = true;
    else if (digit_before && !digit_after) ++part.scale;
    else kept.push_back({token_kind::literal, ","});
  }
  part.tokens = std::move(kept);
}

section parse_section(std::string_view code) {
  section part;
  std::vector<bool> bare;  // which tokens are bare commas
  const auto push = [&](token_kind kind, std::string text) {
    part.tokens.push_back({kind, std::move(text)});
    bare.push_back(false);
  };
  const auto literal = [&](std::string_view text) {
    const size_t before = part.tokens.size();
    push_literal(part, text);
    if (part.tokens.size() > before) bare.push_back(false);
  };
  bool point = false;
  for (size_t i = 0; i < code.size() && part.understood;) {
    const char c = code[i];
    if (c == '"') {
      const size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) part.understood = false;
      else literal(code.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      // An escaped character; a blank as wide as one; a character repeated to fill the cell,
      // which plain text has no width for.
      const size_t length = i + 1 < code.size() ? char_length(code, i + 1) : 0;
      if (c == '\\') literal(code.substr(i + 1, length));
      else if (c == '_') literal(wide(code.substr(i + 1, length)) ? "  " : " ");
      i += 1 + length;
    } else if (c == '[') {
      const size_t close = code.find(']', i);
      if (close == std::string_view::npos) {
        part.understood = false;
        break;
      }
      bracketed(code.substr(i + 1, close - i - 1), part);
      bare.resize(part.tokens.size(), false);
      i = close + 1;
    } else if (c == '0' || c == '#' || c == '?') {
      push(token_kind::digit, std::string(1, c));
      ++i;
    } else if (c == '.' && !point) {
      point = true;
      push(token_kind::point, ".");
      ++i;
    } else if (c == ',') {
      part.tokens.push_back({token_kind::literal, ","});
      bare.push_back(true);
      ++i;
    } else if (c == '%') {
      part.percent = true;
      literal("%");
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      push(token_kind::exponent, std::string(code.substr(i, 2)));
      i += 2;
    } else if ((c == 'G' || c == 'g') && code.size() - i >= 7 && equals_ignoring_case(code.substr(i, 7), "general")) {
      push(token_kind::general, "");
      i += 7;
    } else if (c == '@') {
      push(token_kind::text, "");
      ++i;
    } else if (const char unit = lower(c); unit == 'h' || unit == 'm' || unit == 's') {
      size_t end = i;
      while (end < code.size() && lower(code[end]) == unit) ++end;
      push(unit == 'h' ? token_kind::hours : unit == 'm' ? token_kind::minutes : token_kind::seconds,
           std::string(end - i, unit));
      i = end;
    } else if (c == 'd' || c == 'D') {
      size_t end = i;
      while (end < code.size() && lower(code[end]) == 'd') ++end;
      // "ddd" and "dddd" name the weekday: a date, not a day count.
      if (end - i > 2) part.understood = false;
      else push(token_kind::day, std::string(end - i, 'd'));
      i = end;
    } else if (ascii_letter(c) || c == '/') {
      part.understood = false;  // a date, a fraction, an era: not a number format of ours
    } else {
      const size_t length = char_length(code, i);
      literal(code.substr(i, length));
      i += length;
    }
  }
  place_commas(part, bare);
  // Where the digit placeholders stand: before the point, after it, after the exponent.
  int stage = 0;
  for (const auto& token : part.tokens) {
    if (token.kind == token_kind::point) stage = std::max(stage, 1);
    else if (token.kind == token_kind::exponent) stage = 2;
    else if (token.kind == token_kind::general) part.general = true;
    else if (token.kind == token_kind::digit)
      stage == 0 ? void(part.whole_places += token.text[0]) : stage == 1 ? void(part.fraction_places += token.text[0])
                                                                       : void(++part.exponent_places);
  }
  part.exponent = stage == 2;
  // General beside placeholders, more decimals than any spreadsheet keeps, an exponent with no
  // digit before it: not formats this reader applies.
  if ((part.general && (!part.whole_places.empty() || !part.fraction_places.empty() || part.exponent)) ||
      part.fraction_places.size() > 30 || (part.exponent && part.whole_places.empty()))
    part.understood = false;
  return part;
}

// A number's 15 significant digits, as spreadsheets keep them, and the power of ten of the first:
// 2.675 is {"267500000000000", 0}, so that it rounds to 2.68 as it is shown.
struct significant {
  std::string digits;
  int exponent = 0;
};

// A stored integer of 16 or 17 digits, which a double cannot always hold: 4000123456789017 is
// read back as 4000123456789016 and shown with 15 digits as 4000123456789020.
std::optional<significant> stored_integer(std::string_view stored) {
  while (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  if (stored.starts_with('-')) stored.remove_prefix(1);
  if (stored.size() < 16 || stored.size() > 17 || stored[0] == '0' ||
      stored.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return significant{std::string(stored), int(stored.size()) - 1};
}

significant significant_of(double value) {  // a finite value, not negative
  char text[32];
  const char* end = fmt::format_to_n(text, sizeof text, "{:.14e}", value).out;  // "d.ddddddddddddddde+XX"
  significant out;
  out.digits.assign(text, 1).append(text + 2, 14);
  const char* first = text + 17;  // after the 'e'
  if (*first == '+') ++first;
  std::from_chars(first, end, out.exponent);
  return out;
}

struct decimal {
  std::string whole;     // without leading zeros: empty for a number under one
  std::string fraction;  // `decimals` digits
  bool zero() const { return whole.empty() && fraction.find_first_not_of('0') == std::string::npos; }
};

// The number divided by 10^shift, rounded half away from zero to `decimals` places.
decimal round_to(const significant& number, int shift, int decimals) {
  const int keep = number.exponent - shift + decimals + 1;
  const int known = int(number.digits.size());
  std::string digits;
  if (keep == 0 && number.digits[0] >= '5') {
    digits = "1";
  } else if (keep > 0) {
    digits = number.digits.substr(0, size_t(std::min(keep, known)));
    if (keep > known) digits.append(size_t(keep - known), '0');
    if (keep < known && number.digits[size_t(keep)] >= '5') {
      size_t at = digits.size();
      while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
      if (at == 0) digits.insert(digits.begin(), '1');
      else ++digits[at - 1];
    }
  }
  if (digits.size() < size_t(decimals)) digits.insert(0, size_t(decimals) - digits.size(), '0');
  decimal out;
  out.fraction = digits.substr(digits.size() - size_t(decimals));
  out.whole = digits.substr(0, digits.size() - size_t(decimals));
  const size_t first = out.whole.find_first_not_of('0');
  out.whole.erase(0, first == std::string::npos ? out.whole.size() : first);
  return out;
}

int floor_div(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

struct shown {
  std::string text;
  bool zero = false;
  bool signed_by_value = false;  // a clock time, which shows a negative value as the day before
};

// Writes whole-part placeholder `j` of `places`, filled from the right: the leftmost takes
// the digits left over, and a missing digit shows as 0, a blank or nothing.
void put_whole(std::string& out, std::string_view places, size_t j, std::string_view digits, bool grouped) {
  const size_t count = places.size();
  const size_t position = count - 1 - j;  // from the right, from 0
  const auto put = [&](size_t at) {
    out += digits[digits.size() - 1 - at];
    if (grouped && at > 0 && at % 3 == 0) out += ',';
  };
  if (j == 0 && digits.size() > count)
    for (size_t at = digits.size() - 1; at > position; --at) put(at);
  if (position < digits.size()) {
    put(position);
  } else if (places[j] == '0') {
    out += '0';
    if (grouped && position > 0 && position % 3 == 0) out += ',';
  } else if (places[j] == '?') {
    out += ' ';
    if (grouped && position > 0 && position % 3 == 0) out += ' ';
  }
}

std::optional<shown> digits_section(const section& part, double value, const std::optional<significant>& exact) {
  // A percent of such an integer is past what a double holds either way: LibreOffice shows it
  // with 15 digits, as it shows any other number.
  const bool exact_digits = exact && !part.percent && !part.exponent && !part.general;
  if (part.percent) value *= 100;
  for (int i = 0; i < part.scale; ++i) value /= 1000;
  if (!std::isfinite(value)) return std::nullopt;
  const std::string_view wholes = part.whole_places, fractions = part.fraction_places;
  const int decimals = int(fractions.size());

  int power = 0;
  decimal digits;
  if (part.exponent) {
    const significant number = significant_of(value);
    const int places = int(wholes.size());
    const bool engineering = places > 1 && wholes[0] == '#';
    // One digit before the point, zeros before it where the format has more; with "##0" the
    // exponent goes in steps of three.
    power = value == 0 ? 0 : engineering ? floor_div(number.exponent, places) * places : number.exponent;
    digits = round_to(number, power, decimals);
    if (value != 0 && digits.whole.size() > size_t(engineering ? places : 1)) {  // 9.996 rounded up to 10.00
      power += engineering ? places : 1;
      digits = round_to(number, power, decimals);
    }
  } else if (exact_digits) {
    // Scaled by thousands ("0,") it rounds to the places the format asks for.
    digits = round_to(*exact, 3 * part.scale, decimals);
  } else if (!part.general) {
    digits = round_to(significant_of(value), 0, decimals);
  }
  // Trailing zeros of the fraction show only where a 0 stands; a ? keeps their place blank.
  const size_t significant_end = digits.fraction.find_last_not_of('0');
  const auto fraction_digit = [&](size_t f) -> char {
    if ((significant_end != std::string::npos && f <= significant_end) || fractions[f] == '0') return digits.fraction[f];
    return fractions[f] == '?' ? ' ' : 0;
  };
  bool fraction_shown = false;
  for (size_t f = 0; f < fractions.size() && !fraction_shown; ++f) fraction_shown = fraction_digit(f) != 0;

  shown out{.zero = part.general ? value == 0 : digits.zero()};
  size_t whole_at = 0, fraction_at = 0;
  bool past_exponent = false;
  for (const auto& token : part.tokens) {
    switch (token.kind) {
      case token_kind::literal: out.text += token.text; break;
      case token_kind::general: fmt::format_to(std::back_inserter(out.text), "{:.15g}", value); break;
      case token_kind::point:
        // With no integer placeholder the whole number still shows, before the point.
        if (wholes.empty() && !digits.whole.empty()) put_whole(out.text, "#", 0, digits.whole, part.grouped);
        if (fraction_shown) out.text += '.';
        break;
      case token_kind::exponent: {
        past_exponent = true;
        out.text += token.text[0];
        if (power < 0) out.text += '-';
        else if (token.text[1] == '+') out.text += '+';
        const std::string exponent_digits = std::to_string(std::abs(power));
        if (exponent_digits.size() < part.exponent_places) out.text.append(part.exponent_places - exponent_digits.size(), '0');
        out.text += exponent_digits;
        break;
      }
      case token_kind::digit:
        if (past_exponent) break;
        if (whole_at < wholes.size()) put_whole(out.text, wholes, whole_at++, digits.whole, part.grouped);
        else if (fraction_at < fractions.size())
          if (const char c = fraction_digit(fraction_at++)) out.text += c;
        break;
      default: return std::nullopt;
    }
  }
  return out;
}

// The day of the month a serial day number falls on, as the spreadsheet shows it: the 1900
// calendar counts a 29 February 1900 and calls serial 0 the day 0 of January, so that a
// duration under a month shows its days; or 0 past the last day it can show.
unsigned day_of_month(int64_t days, bool date1904) {
  using namespace std::chrono;
  if (days < 0 || days >= 2958466) return 0;
  if (!date1904 && days == 0) return 0;
  if (!date1904 && days == 60) return 29;
  const sys_days epoch = date1904 ? sys_days(1904y / January / 1)
                         : days < 60 ? sys_days(1899y / December / 31)
                                     : sys_days(1899y / December / 30);
  return unsigned(year_month_day(epoch + std::chrono::days(days)).day());
}

struct time_parts {
  int64_t whole = 0;     // seconds: elapsed in all, or since midnight
  int64_t fraction = 0;  // of a second, in `decimals` digits
};

int64_t power_of_ten(int n) {
  int64_t out = 1;
  while (n-- > 0) out *= 10;
  return out;
}

// The resolution LibreOffice's times come to: a serial it wrote keeps 15 digits, which puts an
// entered 12:00:07.25 a few microseconds below the half, and it still shows 07.3.
double ticks_per_second(int decimals) { return decimals > 5 ? 1e6 : 1e5; }

// An elapsed amount counts whole seconds rounded to the nearest; its fraction is rounded half up
// and may carry into the next second, as LibreOffice shows it.
std::optional<time_parts> elapsed_parts(double days, int decimals) {
  const double seconds = days * 86400.0;
  if (decimals == 0) {
    if (!(seconds < 9e15)) return std::nullopt;
    return time_parts{.whole = int64_t(std::llround(seconds))};
  }
  if (!(seconds < 9e12)) return std::nullopt;  // its ticks still fit
  const double per_second = ticks_per_second(decimals);
  const int64_t step = int64_t(per_second) / power_of_ten(decimals), scale = power_of_ten(decimals);
  const int64_t ticks = (std::llround(seconds * per_second) + step / 2) / step;
  return time_parts{.whole = ticks / scale, .fraction = ticks % scale};
}

// An "m" is a minute beside an hour before it or a second after it; otherwise it is a month.
bool minute_at(const section& part, size_t at) {
  size_t before = at, after = at + 1;
  while (before > 0 && part.tokens[before - 1].kind == token_kind::literal) --before;
  while (after < part.tokens.size() && part.tokens[after].kind == token_kind::literal) ++after;
  const auto unit = [](const number_format::token& token) {
    return token.kind == token_kind::elapsed ? token.text[0]
           : token.kind == token_kind::hours ? 'h'
           : token.kind == token_kind::seconds ? 's' : 0;
  };
  return (before > 0 && unit(part.tokens[before - 1]) == 'h') ||
         (after < part.tokens.size() && unit(part.tokens[after]) == 's');
}

// A duration as [h]:mm:ss shows it (the bracketed unit counts the whole amount, the units after
// it what is left over), or a time of day as h:mm:ss shows it; either with tenths, hundredths or
// thousandths of a second after the seconds. A clock takes the value with its sign (a negative
// one is a time of the day before); an elapsed amount takes it without.
std::optional<shown> time_section(const section& part, double value, bool date1904) {
  char unit = 0;
  int decimals = 0;
  bool point = false;
  bool day = false;
  for (size_t i = 0; i < part.tokens.size(); ++i) {
    const auto& token = part.tokens[i];
    if (token.kind == token_kind::elapsed) {
      if (unit) return std::nullopt;
      unit = token.text[0];
    } else if (token.kind == token_kind::point) {
      // Only seconds take a fraction, written right after them.
      const bool after_seconds = i > 0 && (part.tokens[i - 1].kind == token_kind::seconds ||
                                           (part.tokens[i - 1].kind == token_kind::elapsed && unit == 's'));
      if (!after_seconds) return std::nullopt;
      point = true;
    } else if (token.kind == token_kind::digit) {
      if (!point || token.text[0] != '0' || part.tokens[i - 1].kind != (decimals ? token_kind::digit : token_kind::point))
        return std::nullopt;
      ++decimals;
    } else if (token.kind == token_kind::hours || token.kind == token_kind::minutes || token.kind == token_kind::seconds) {
      if (token.text.size() > 2 || (token.kind == token_kind::minutes && !minute_at(part, i))) return std::nullopt;
    } else if (token.kind == token_kind::day) {
      day = true;
    } else if (token.kind != token_kind::literal) {
      return std::nullopt;
    }
  }
  if (decimals > 6) return std::nullopt;  // past the microseconds a clock is counted in
  // A day beside an elapsed unit counts nothing a spreadsheet agrees on; before the calendar's
  // first day there is none to show.
  if (day && (unit || !(value >= 0))) return std::nullopt;
  std::optional<time_parts> parts;
  unsigned day_number = 0;
  if (unit) {
    parts = elapsed_parts(std::fabs(value), decimals);
  } else {
    clock_time clock = clock_time_of(value, decimals);
    double days = std::floor(value);
    if (day) {
      // Beside a day the time rounds as a date's does: the last instant of a day that rounds to
      // midnight is the next day's ("16 0:00:00"), where a time alone stays 23:59:59.
      const double of_day = (value - days) * 86400.0 * double(power_of_ten(decimals));
      if (decimals == 0) clock = {.seconds = int64_t(std::llround(of_day))};
      else if (std::round(of_day) >= 86400.0 * double(power_of_ten(decimals))) clock = {.seconds = 86400};
      if (clock.seconds >= 86400) days += 1;
      if (!(days < 2958466)) return std::nullopt;
      day_number = day_of_month(int64_t(days), date1904);
      if (day_number == 0 && (date1904 || days != 0)) return std::nullopt;
    }
    parts = time_parts{.whole = clock.seconds % 86400, .fraction = clock.fraction};
  }
  if (!parts) return std::nullopt;
  const int64_t seconds = parts->whole;

  const auto padded = [](int64_t n, size_t width) {
    std::string text = std::to_string(n);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
  };
  shown out{.zero = seconds == 0 && parts->fraction == 0, .signed_by_value = !unit};
  for (const auto& token : part.tokens) {
    const size_t width = token.text.size();
    switch (token.kind) {
      case token_kind::literal: out.text += token.text; break;
      case token_kind::elapsed:
        out.text += padded(unit == 'h' ? seconds / 3600 : unit == 'm' ? seconds / 60 : seconds, width);
        break;
      case token_kind::hours:
        if (unit) return std::nullopt;  // hours under a bracketed minute or second
        out.text += padded(seconds / 3600, width);
        break;
      case token_kind::minutes:
        if (unit && unit != 'h') return std::nullopt;
        out.text += padded(seconds / 60 % 60, width);
        break;
      case token_kind::seconds:
        if (unit == 's') return std::nullopt;
        out.text += padded(seconds % 60, width);
        break;
      case token_kind::point: out.text += '.' + padded(parts->fraction, size_t(decimals)); break;
      case token_kind::day: out.text += padded(day_number, width); break;
      default: break;  // the fraction's digits, written with the point
    }
  }
  return out;
}

bool has(const section& part, token_kind kind) {
  for (const auto& token : part.tokens)
    if (token.kind == kind) return true;
  return false;
}

bool is_time(const section& part) {
  for (const auto& token : part.tokens)
    if (token.kind == token_kind::elapsed || token.kind == token_kind::hours || token.kind == token_kind::minutes ||
        token.kind == token_kind::seconds || token.kind == token_kind::day)
      return true;
  return false;
}

// The section's text for a value that is shown with its sign when it is negative (`value`) or,
// in a section that stands for negative numbers, without it (its magnitude).
std::optional<shown> render(const section& part, double value, std::string_view stored, bool date1904) {
  if (!part.understood || has(part, token_kind::text)) return std::nullopt;
  return is_time(part) ? time_section(part, value, date1904)
                       : digits_section(part, std::fabs(value), stored_integer(stored));
}

// Whether a section writes a minus of its own, as "-0.0,," does.
bool writes_minus(const section& part) {
  for (const auto& token : part.tokens)
    if (token.kind == token_kind::literal && token.text.find('-') != std::string::npos) return true;
  return false;
}

bool shows_number(const section& part) {
  return !part.whole_places.empty() || !part.fraction_places.empty() || part.general || is_time(part);
}

}  // namespace

std::string_view builtin_format_code(uint32_t id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return {};
  }
}

number_format::number_format(std::string_view code) {
  // Excel keeps a code to 255 characters; a longer one comes from no spreadsheet, and each of a
  // sheet's cells would walk it.
  size_t characters = 0;
  for (const char c : code) characters += (uint8_t(c) & 0xC0) != 0x80;
  if (characters > 255) {
    sections_.push_back({.understood = false});
    return;
  }
  for (const auto part : split_sections(code)) sections_.push_back(parse_section(part));
  // The fourth section is for text; with fewer, a last section that shows the text ("@") is the
  // text's, and the numbers take those before it. A single "@" section takes both.
  if (sections_.size() >= 4) text_section_ = 3;
  else if (has(sections_.back(), token_kind::text)) text_section_ = sections_.size() - 1;
  number_sections_ = std::min<size_t>(text_section_ && *text_section_ > 0 ? *text_section_ : sections_.size(), 3);
  // No condition of a number picks the text section.
  for (size_t i = 0; i < number_sections_; ++i) conditional_ = conditional_ || sections_[i].condition_written;
}

// A clock's seconds are taken to the tick and then cut; their fraction rounds without ever
// reaching the next second (23:59:59.96 under ss.0 is 59.9), as LibreOffice shows it.
clock_time clock_time_of(double serial, int decimals) {
  const double per_second = ticks_per_second(decimals);
  const double seconds = std::round((serial - std::floor(serial)) * 86400.0 * per_second) / per_second;
  clock_time out{.seconds = int64_t(std::floor(seconds))};
  if (decimals > 0) {
    const int64_t scale = power_of_ten(decimals);
    out.fraction = std::min(int64_t(std::floor((seconds - double(out.seconds)) * double(scale) + 0.5)), scale - 1);
  }
  return out;
}

bool number_format::condition::holds(double value) const {
  switch (op) {
    case comparison::less: return value < limit;
    case comparison::less_or_equal: return value <= limit;
    case comparison::greater: return value > limit;
    case comparison::greater_or_equal: return value >= limit;
    case comparison::equal: return value == limit;
    case comparison::not_equal: return value != limit;
  }
  return false;
}

std::optional<std::string> number_format::number(double value, std::string_view stored, bool date1904) const {
  if (!std::isfinite(value)) return std::nullopt;
  if (conditional_) return conditioned({value, stored, date1904});
  const size_t count = number_sections_;
  const section* part = &sections_[0];
  bool minus = false;
  if (value < 0 && count >= 2) part = &sections_[1];
  else if (value < 0) minus = true;
  else if (value == 0 && count >= 3) part = &sections_[2];
  const auto result = render(*part, minus ? value : std::fabs(value), stored, date1904);
  if (!result) return std::nullopt;
  // A negative number that rounds to nothing shows no minus.
  return minus && !result->zero && !result->signed_by_value ? "-" + result->text : result->text;
}

// Excel's order: the first section when its condition holds; then the second, when its own
// condition holds or it has none (with a third section, the third takes zero); then the third.
std::optional<size_t> number_format::pick(double value) const {
  const size_t count = number_sections_;
  if (sections_[0].when->holds(value)) return 0;
  if (count == 1) return std::nullopt;
  if (const auto& second = sections_[1].when) {
    if (second->holds(value)) return 1;
    return count == 3 ? std::optional<size_t>(2) : std::nullopt;
  }
  return count == 3 && value == 0 ? 2 : 1;
}

std::optional<std::string> number_format::conditioned(const value_in& in) const {
  const double value = in.value;
  // A condition it cannot read, one only on a later section or one on the zero section would
  // send values where the reader cannot tell: it shows none of them, rather than a section that
  // changes what a number means.
  const size_t count = number_sections_;
  for (size_t i = 0; i < count; ++i)
    if (sections_[i].condition_written && !sections_[i].when) return std::nullopt;
  if (!sections_[0].when || (count == 3 && sections_[2].when)) return std::nullopt;
  const auto index = pick(value);
  if (!index) return std::nullopt;  // no section takes it: the plain number, with its sign
  const section& part = sections_[*index];
  bool minus = value < 0;
  if (minus) {
    if (writes_minus(part)) {
      minus = false;  // the section writes it: "[<=-1000000]-0.0,,"M"" is -2.5M, not --2.5M
    } else if (*index == 0) {
      // "[<0]" and "[<=0]" before one other section mark the negative section, which shows no
      // minus (its colour or its words say it), as the plain second section does; any other
      // condition keeps it.
      using comparison = condition::comparison;
      const auto& when = *part.when;
      minus = !(count <= 2 && when.limit == 0 &&
                (when.op == comparison::less || when.op == comparison::less_or_equal));
    } else {
      // A later section drops the minus only when it takes negative numbers alone: where
      // positive numbers land too, -2000 and 2000 would read the same.
      minus = false;
      const double limits[] = {sections_[0].when->limit, sections_[1].when ? sections_[1].when->limit : 0.0};
      for (const double limit : limits)
        for (const double probe : {limit, std::nextafter(limit, HUGE_VAL), std::nextafter(0.0, 1.0), 1e300})
          if (probe > 0 && pick(probe) == index) minus = true;
    }
  }
  const auto result = render(part, minus ? value : std::fabs(value), in.stored, in.date1904);
  if (!result) return std::nullopt;
  const bool signed_text = minus && !result->zero && !result->signed_by_value && shows_number(part);
  return signed_text ? "-" + result->text : result->text;
}

std::string number_format::text(std::string_view text) const {
  if (!text_section_) return std::string(text);
  const section* part = &sections_[*text_section_];
  if (!part->understood) return std::string(text);
  std::string out;
  for (const auto& token : part->tokens) {
    if (token.kind == token_kind::literal) out += token.text;
    else if (token.kind == token_kind::text) out += text;
    else return std::string(text);
  }
  return out;
}

}  // namespace corvane::attach
