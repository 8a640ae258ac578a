// The cell typing of the Excel writer and the two things Debian's libxlsxwriter leaves out:
// future-function prefixes and column widths fitted to the contents.
#include <algorithm>
#include <iterator>
#include <charconv>

#include "base/utf8.hpp"
#include "docgen/xlsx_writer.hpp"

namespace corvane::docgen {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Commas are accepted only as thousands separators: «1,234,567» is a number, «1,2,3» is not.
bool commas_group_thousands(std::string_view t) {
  if (t.find(',') == std::string_view::npos) return true;
  if (t.starts_with('-')) t.remove_prefix(1);
  const auto point = t.find('.');
  const auto whole = t.substr(0, point);
  if (point != std::string_view::npos && t.substr(point).find(',') != std::string_view::npos) return false;
  const auto first = whole.find(',');
  if (first == 0 || first > 3) return false;
  for (std::size_t at = first; at < whole.size(); at += 4) {
    if (whole[at] != ',' || at + 4 > whole.size()) return false;
    for (std::size_t i = at + 1; i < at + 4; ++i)
      if (!is_digit(whole[i])) return false;
  }
  return true;
}

bool parse_number(std::string_view t, double& value) {
  if (t.empty() || !commas_group_thousands(t)) return false;
  std::string s;
  for (char c : t)
    if (c != ',') s += c;
  if (s.empty() || s.find_first_not_of("0123456789-.") != std::string::npos) return false;
  if (s.size() > 1 && s[0] == '0' && s[1] != '.') return false;
  // A spreadsheet keeps 15 significant digits: the order number 20261217123456789 as a number
  // would come back as 2.02612171234568E+16, so a longer digit string stays the text it is.
  const auto first = s.find_first_of("123456789");
  if (first != std::string::npos) {
    std::size_t significant = 0;
    for (std::size_t i = first, last = s.find_last_of("123456789"); i <= last; ++i) significant += is_digit(s[i]);
    if (significant > 15) return false;
  }
  const char* end = s.data() + s.size();
  const auto [stop, error] = std::from_chars(s.data(), end, value, std::chars_format::fixed);
  return error == std::errc() && stop == end;
}

// Functions that Excel stores with "_xlfn." because they came after the 2007 file format.
constexpr std::string_view future_functions[] = {
    "ACOT", "ACOTH", "AGGREGATE", "ANCHORARRAY", "ARABIC", "ARRAYTOTEXT", "BASE", "BETA.DIST", "BETA.INV",
    "BINOM.DIST", "BINOM.DIST.RANGE", "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT", "BITXOR", "BYCOL",
    "BYROW", "CEILING.MATH", "CEILING.PRECISE", "CHISQ.DIST", "CHISQ.DIST.RT", "CHISQ.INV", "CHISQ.INV.RT",
    "CHISQ.TEST", "CHOOSECOLS", "CHOOSEROWS", "COMBINA", "CONCAT", "CONFIDENCE.NORM", "CONFIDENCE.T", "COT", "COTH",
    "COVARIANCE.P", "COVARIANCE.S", "CSC", "CSCH", "DAYS", "DECIMAL", "DROP", "ECMA.CEILING", "ERF.PRECISE",
    "ERFC.PRECISE", "EXPAND", "EXPON.DIST", "F.DIST", "F.DIST.RT", "F.INV", "F.INV.RT", "F.TEST", "FIELDVALUE",
    "FILTER", "FILTERXML", "FLOOR.MATH", "FLOOR.PRECISE", "FORECAST.ETS", "FORECAST.ETS.CONFINT",
    "FORECAST.ETS.SEASONALITY", "FORECAST.ETS.STAT", "FORECAST.LINEAR", "FORMULATEXT", "GAMMA", "GAMMA.DIST",
    "GAMMA.INV", "GAMMALN.PRECISE", "GAUSS", "HSTACK", "HYPGEOM.DIST", "IFNA", "IFS", "IMAGE", "IMCOSH", "IMCOT",
    "IMCSC", "IMCSCH", "IMSEC", "IMSECH", "IMSINH", "IMTAN", "ISFORMULA", "ISO.CEILING", "ISOMITTED", "ISOWEEKNUM",
    "LAMBDA", "LET", "LOGNORM.DIST", "LOGNORM.INV", "MAKEARRAY", "MAP", "MAXIFS", "MINIFS", "MODE.MULT",
    "MODE.SNGL", "MUNIT", "NEGBINOM.DIST", "NETWORKDAYS.INTL", "NORM.DIST", "NORM.INV", "NORM.S.DIST",
    "NORM.S.INV", "NUMBERVALUE", "PDURATION", "PERCENTILE.EXC", "PERCENTILE.INC", "PERCENTRANK.EXC",
    "PERCENTRANK.INC", "PERMUTATIONA", "PHI", "POISSON.DIST", "QUARTILE.EXC", "QUARTILE.INC", "QUERYSTRING",
    "RANDARRAY", "RANK.AVG", "RANK.EQ", "REDUCE", "RRI", "SCAN", "SEC", "SECH", "SEQUENCE", "SHEET", "SHEETS",
    "SINGLE", "SKEW.P", "SORT", "SORTBY", "STDEV.P", "STDEV.S", "SWITCH", "T.DIST", "T.DIST.2T", "T.DIST.RT",
    "T.INV", "T.INV.2T", "T.TEST", "TAKE", "TEXTAFTER", "TEXTBEFORE", "TEXTJOIN", "TEXTSPLIT", "TOCOL", "TOROW",
    "UNICHAR", "UNICODE", "UNIQUE", "VALUETOTEXT", "VAR.P", "VAR.S", "VSTACK", "WEBSERVICE", "WEIBULL.DIST",
    "WORKDAY.INTL", "WRAPCOLS", "WRAPROWS", "XLOOKUP", "XMATCH", "XOR", "Z.TEST",
};

// Worksheet functions that also carry "_xlws." after "_xlfn.".
bool is_worksheet_function(std::string_view name) { return name == "FILTER" || name == "SORT"; }

bool is_future_function(std::string_view upper) {
  return std::find(std::begin(future_functions), std::end(future_functions), upper) != std::end(future_functions);
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '.';
}

// Wide and full-width ranges of Unicode's East Asian Width property, for column widths.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// What XML 1.0 cannot hold and the C strings of libxlsxwriter would cut short: the C0 controls
// other than tab, line feed and carriage return (NUL among them), and U+FFFE and U+FFFF. One of
// them would end the cell early or leave a sheet that no reader opens.
std::string without_forbidden_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (c == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

typed_cell classify_cell(std::string_view received) {
  const auto cell = without_forbidden_characters(received);
  if (cell.empty()) return {};
  const auto t = utf8::trim(cell);
  if (t.starts_with('=') && can_be_formula(t.substr(1))) return {cell_kind::formula, with_future_prefixes(t.substr(1)), 0};
  double value = 0;
  if (parse_number(t, value)) return {cell_kind::number, {}, value};
  return {cell_kind::text, cell, 0};
}

std::string with_future_prefixes(std::string_view formula) {
  std::string out;
  out.reserve(formula.size() + 16);
  for (std::size_t i = 0; i < formula.size();) {
    const char c = formula[i];
    if (c == '"' || c == '\'') {
      // A string literal or a quoted sheet name, its quote doubled inside: copied as it is.
      std::size_t end = i + 1;
      while (end < formula.size()) {
        if (formula[end] == c) {
          if (end + 1 < formula.size() && formula[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      end = std::min(end + 1, formula.size());
      out.append(formula.substr(i, end - i));
      i = end;
      continue;
    }
    if (!is_name_char(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < formula.size() && is_name_char(formula[end])) ++end;
    const auto name = formula.substr(i, end - i);
    if (end < formula.size() && formula[end] == '(') {
      std::string upper(name);
      std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) {
        return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
      });
      if (is_future_function(upper)) {
        out += is_worksheet_function(upper) ? "_xlfn._xlws." : "_xlfn.";
        out += upper;
        i = end;
        continue;
      }
    }
    out.append(name);
    i = end;
  }
  return out;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) width += is_wide(utf8::next_scalar(text, i)) ? 2 : 1;
  return width;
}

}  // namespace corvane::docgen
