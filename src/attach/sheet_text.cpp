#include "attach/sheet_text.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <optional>

namespace corvane::attach {
namespace {

std::optional<uint32_t> parse_index(std::string_view text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The column of a cell reference ("C7" is 3), or 0 when it has none.
uint32_t column_of(std::string_view ref) {
  uint32_t column = 0;
  size_t letters = 0;
  for (; letters < ref.size() && letters < 4; ++letters) {
    const char c = ref[letters];
    if (c >= 'A' && c <= 'Z') column = column * 26 + uint32_t(c - 'A' + 1);
    else if (c >= 'a' && c <= 'z') column = column * 26 + uint32_t(c - 'a' + 1);
    else break;
  }
  constexpr uint32_t last_column = 16384;  // XFD
  return letters == 0 || column > last_column ? 0 : column;
}

// The row of a cell reference ("C7" is 7), or 0 when it has none.
uint32_t row_of(std::string_view ref) {
  while (!ref.empty() && ((ref.front() >= 'A' && ref.front() <= 'Z') || (ref.front() >= 'a' && ref.front() <= 'z')))
    ref.remove_prefix(1);
  return parse_index(ref).value_or(0);
}

// "A", "Z", "AA", "XFD".
std::string column_letters(uint32_t column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26) letters.insert(letters.begin(), char('A' + (column - 1) % 26));
  return letters;
}

// Empty columns up to this many keep their tabs, so a cell still stands under its heading: tables
// rarely run past column Z, and a reader lines cells up by counting tabs only over so many. A
// wider gap is no table a reader could line up that way, and costs a tab a column, up to 16,383
// of them for one cell in the last column: the cell is then given with its reference ("XFD7: 12"),
// which costs at most 12 bytes more than its text.
constexpr uint32_t widest_tabbed_gap = 26;

// A formula as the spreadsheet's formula bar shows it: the file keeps "_xlfn." before functions
// newer than its format ("_xlfn._xlws.SORT", "_xlpm." before a LAMBDA's names), outside strings.
std::string shown_formula(std::string_view formula) {
  std::string out = "=";
  bool quoted = false;
  for (size_t i = 0; i < formula.size();) {
    if (formula[i] == '"') quoted = !quoted;
    if (!quoted && formula[i] == '_') {
      const std::string_view rest = formula.substr(i);
      if (rest.starts_with("_xlfn.") || rest.starts_with("_xlws.") || rest.starts_with("_xlpm.")) {
        i += 6;
        continue;
      }
    }
    out += formula[i++];
  }
  return out;
}

}  // namespace

date_shape date_shape_of(uint32_t id, std::string_view code) {
  // The built-in formats, with the ones East Asian versions number 27 to 36 and 50 to 58.
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 34 || id == 35 || id == 36 ||
      (id >= 50 && id <= 58))
    return {.date = true};
  if (id == 22) return {.date = true, .time = true};
  if (id == 18 || id == 20 || id == 32) return {.time = true};
  if (id == 19 || id == 21 || id == 33 || (id >= 45 && id <= 47))
    return {.time = true, .seconds = true};
  if (code.empty()) return {};

  date_shape shape;
  bool month_or_minute = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;  // the first section decides; others are for negatives and text
    if (c == '"') {  // literal text
      const size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // an escaped, spacing or fill character
    } else if (c == '[') {  // a colour, a condition, a locale, or an elapsed-time unit
      const size_t close = code.find(']', i);
      if (close == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' ||
                              inside[0] == 'M' || inside[0] == 's' || inside[0] == 'S')) {
        shape.time = true;
        shape.seconds = shape.seconds || inside[0] == 's' || inside[0] == 'S';
      }
      i = close;
    } else {
      switch (c) {
        case 'y': case 'Y': case 'd': case 'D': shape.date = true; break;
        case 'e': case 'E':  // an era year, unless it is the exponent of "0.00E+00"
          if (i + 1 >= code.size() || (code[i + 1] != '+' && code[i + 1] != '-')) shape.date = true;
          break;
        case 'h': case 'H': shape.time = true; break;
        case 's': case 'S': {
          shape.time = shape.seconds = true;
          // "ss.00": the zeros after the seconds are their fraction, not a number's digits.
          size_t end = i;
          while (end < code.size() && (code[end] == 's' || code[end] == 'S')) ++end;
          if (end < code.size() && code[end] == '.') {
            size_t zeros = end + 1;
            while (zeros < code.size() && code[zeros] == '0') ++zeros;
            shape.decimals = std::max(shape.decimals, int(std::min<size_t>(zeros - end - 1, 6)));
            end = zeros;
          }
          i = end - 1;
          break;
        }
        case 'm': case 'M': month_or_minute = true; break;
        case 'G': case 'g':  // "General" is no date; "g" alone is an era
          if (code.substr(i).size() >= 7 && (code.substr(i, 7) == "General" || code.substr(i, 7) == "general"))
            i += 6;
          break;
        default: break;
      }
    }
  }
  // "mmm yy" is a month, "h:mm" a minute; "mm" alone is a month.
  if (month_or_minute && !shape.time) shape.date = true;
  return shape;
}

std::string format_serial(double serial, date_shape shape, bool date1904) {
  using namespace std::chrono;
  constexpr double last_serial = 2958466;  // 10000-01-01 in the 1900 system
  if (!(serial >= 0 && serial < last_serial)) return {};
  auto days = int64_t(std::floor(serial));
  int64_t seconds = 0, fraction = 0;
  if (shape.decimals == 0) {
    seconds = std::llround((serial - double(days)) * 86400.0);
  } else {
    const clock_time clock = clock_time_of(serial, shape.decimals);
    seconds = clock.seconds;
    fraction = clock.fraction;
    // The last instant of a day that rounds to midnight is the next day's midnight, as
    // LibreOffice shows a date; a time alone stays 23:59:59.9.
    double scale = 1;
    for (int i = 0; i < shape.decimals; ++i) scale *= 10;
    if (shape.date && std::round((serial - double(days)) * 86400.0 * scale) >= 86400.0 * scale) {
      seconds = 86400;
      fraction = 0;
    }
  }
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  std::string out;
  if (shape.date) {
    if (!date1904 && days == 60) {
      out = "1900-02-29";  // the day the 1900 system counts though it never was
    } else {
      // Serial 1 is 1900-01-01, and the system counts a 29 February 1900 before March.
      const sys_days epoch = date1904 ? sys_days(1904y / January / 1)
                             : days < 60 ? sys_days(1899y / December / 31)
                                         : sys_days(1899y / December / 30);
      const year_month_day day(epoch + std::chrono::days(days));
      out = fmt::format("{:04}-{:02}-{:02}", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    }
  }
  if (shape.time) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02}:{:02}", seconds / 3600, seconds / 60 % 60);
    if (shape.seconds) out += fmt::format(":{:02}", seconds % 60);
    if (shape.seconds && shape.decimals > 0) out += fmt::format(".{:0{}}", fraction, shape.decimals);
  }
  return out;
}

std::string format_number(std::string_view stored) {
  const auto value = parse_number(stored);
  if (!value) return std::string(stored);
  // An order or account number of 16 or 17 digits: 15 significant digits would show
  // 1234567812345678 as 1.23456781234568e+15, a number nobody wrote.
  std::string_view digits = stored;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  const std::string_view unsigned_digits = digits.starts_with('-') ? digits.substr(1) : digits;
  if (unsigned_digits.size() >= 16 && unsigned_digits.size() <= 17 && unsigned_digits[0] != '0' &&
      unsigned_digits.find_first_not_of("0123456789") == std::string_view::npos)
    return std::string(digits);
  // The general format shows 15 significant digits: 0.1 + 0.2 is stored as
  // 0.30000000000000004 and shown as 0.3.
  return fmt::format("{:.15g}", *value);
}

std::string_view shared_strings::operator[](size_t index) const {
  if (index >= ends_.size()) return {};
  const size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

void shared_strings::start_item() {
  open_ = ends_.size() < max_items;
  if (open_) ends_.push_back(uint32_t(text_.size()));
  else lose_from(ends_.size(), loss::too_large);
}

void shared_strings::lose_from(size_t first, loss why) {
  if (first >= first_lost_) return;
  first_lost_ = first;
  why_ = why;
}

void shared_strings::append(std::string_view text) {
  if (!open_) return;
  if (text.size() > max_bytes - text_.size()) {
    // Cut at a character's start, so the text stays UTF-8; the item is closed.
    size_t keep = max_bytes - text_.size();
    while (keep > 0 && (uint8_t(text[keep]) & 0xC0) == 0x80) --keep;
    text = text.substr(0, keep);
    open_ = false;
    lose_from(ends_.size() - 1, loss::too_large);
  }
  text_.append(text);
  ends_.back() = uint32_t(text_.size());
}

void shared_strings_reader::append(std::string_view text) {
  if (in_text_ && phonetic_depth_ == 0) strings.append(text);
}

void shared_strings_reader::tag(std::string_view text) {
  const xml_tag tag = parse_tag(text);
  const auto local = tag.local();
  if (local == "si") {
    if (tag.opens()) strings.start_item();
    in_item_ = tag.opens() && !tag.empty;
  } else if (local == "t") {
    in_text_ = tag.opens() && !tag.empty;
  } else if (local == "rPh") {
    if (tag.closing && phonetic_depth_ > 0) --phonetic_depth_;
    else if (tag.opens() && !tag.empty) ++phonetic_depth_;
  }
}

void styles_reader::tag(std::string_view text) {
  const xml_tag tag = parse_tag(text);
  const auto local = tag.local();
  if (local == "cellXfs") {
    in_cell_formats_ = tag.opens() && !tag.empty;
  } else if (local == "xf" && in_cell_formats_ && tag.opens()) {
    cell_formats_.push_back(parse_index(tag.attribute("numFmtId").value_or("0")).value_or(0));
  } else if (local == "numFmt" && tag.opens()) {
    const auto id = parse_index(tag.attribute("numFmtId").value_or(""));
    if (id) codes_[*id] = tag.attribute("formatCode").value_or("");
  }
}

cell_formats styles_reader::formats() const {
  cell_formats out;
  std::unordered_map<uint32_t, const number_format*> parsed;
  out.styles_.reserve(cell_formats_.size());
  for (const uint32_t id : cell_formats_) {
    const auto written = codes_.find(id);
    const std::string_view code = written == codes_.end() ? std::string_view() : written->second;
    cell_format format{.shape = date_shape_of(id, code)};
    const std::string_view applied = code.empty() ? builtin_format_code(id) : code;
    if (!applied.empty() && applied != "General") {
      auto& known = parsed[id];
      if (!known) known = &out.formats_.emplace_back(applied);
      format.format = known;
    }
    out.styles_.push_back(format);
  }
  return out;
}

sheet_reader::sheet_reader(line_tidier& tidy, const sheet_context& context)
    : tidy_(tidy), context_(context) {
  tidy_.append(fmt::format("\n[시트: {}{}]\n", context.name, context.hidden ? " (숨긴 시트)" : ""));
  text_start_ = tidy_.size();
}

void sheet_reader::append(std::string_view text) {
  if (!in_cell_) return;
  if (in_value_ || (in_inline_text_ && phonetic_depth_ == 0)) value_.append(text);
  else if (in_formula_) formula_.append(text);
}

void sheet_reader::tag(std::string_view text) {
  const xml_tag tag = parse_tag(text);
  const auto local = tag.local();
  if (local == "row") {
    if (tag.closing) {
      write_row();
      tidy_.push_back('\n');
    } else if (tag.opens()) {
      write_row();  // a row that was never closed
      previous_column_ = 0;
      // The number is optional as well: a row without one follows the row before it.
      const uint32_t row = parse_index(tag.attribute("r").value_or("")).value_or(0);
      row_ = row > 0 ? row : row_ + 1;
    }
  } else if (local == "c") {
    if (tag.closing) end_cell();
    else if (tag.opens()) start_cell(tag);
  } else if (local == "v") {
    in_value_ = tag.opens() && !tag.empty;
    has_value_ = has_value_ || tag.opens();
  } else if (local == "f") {
    in_formula_ = tag.opens() && !tag.empty;
  } else if (local == "t") {
    in_inline_text_ = tag.opens() && !tag.empty;
  } else if (local == "rPh") {
    if (tag.closing && phonetic_depth_ > 0) --phonetic_depth_;
    else if (tag.opens() && !tag.empty) ++phonetic_depth_;
  }
}

void sheet_reader::start_cell(const xml_tag& tag) {
  // The reference is optional: a cell without one follows the cell before it, an empty one too.
  const auto ref = tag.attribute("r").value_or("");
  const uint32_t column = column_of(ref);
  previous_column_ = column_ = column > 0 ? column : previous_column_ + 1;
  const uint32_t row = row_of(ref);
  cell_row_ = row > 0 ? row : row_;
  if (tag.empty) return;
  in_cell_ = true;
  type_ = tag.attribute("t").value_or("n");
  style_ = parse_index(tag.attribute("s").value_or("0")).value_or(0);
  has_value_ = false;
  value_.clear();
  formula_.clear();
}

void sheet_reader::end_cell() {
  if (!in_cell_) return;
  in_cell_ = in_value_ = in_formula_ = in_inline_text_ = false;
  phonetic_depth_ = 0;
  static const cell_format general;
  const cell_format& format = context_.formats ? (*context_.formats)[style_] : general;
  std::string shown;
  if (value_.empty() && !formula_.empty() && !(type_ == "str" && has_value_)) {
    // No stored result (openpyxl and our own writer store none): the cell says what it holds.
    // An empty text result is stored as an empty value of a text cell.
    shown = shown_formula(formula_);
  } else if (type_ == "s" || type_ == "str" || type_ == "inlineStr") {
    if (type_ != "s") {
      shown = value_;
    } else if (const auto index = parse_index(value_); index && context_.strings) {
      shown = (*context_.strings)[*index];
      // A cell whose string was not kept whole says so, where it would otherwise read as empty.
      if (const auto lost = context_.strings->lost(*index); lost != shared_strings::loss::none)
        shown += lost == shared_strings::loss::too_large ? "…(공유 문자열이 너무 커서 이 칸의 글은 다 읽지 못했어요)"
                                                         : "…(공유 문자열이 손상돼서 이 칸의 글은 다 읽지 못했어요)";
    }
    if (format.format) shown = format.format->text(shown);
  } else if (type_ == "b") {
    shown = value_.empty() ? "" : value_ == "0" ? "FALSE" : "TRUE";
  } else if (type_ == "e" || type_ == "d") {
    shown = value_;
  } else if (!value_.empty()) {
    const auto number = parse_number(value_);
    std::optional<std::string> formatted;
    if (number && format.format) formatted = format.format->number(*number, value_, context_.date1904);
    if (formatted) shown = std::move(*formatted);  // empty where a section hides the number
    else if (number && format.shape.any()) shown = format_serial(*number, format.shape, context_.date1904);
    if (!formatted && shown.empty()) shown = format_number(value_);
  }
  if (shown.empty()) return;
  // A cell keeps to its line and its column: its own line breaks and tabs become blanks.
  for (char& c : shown)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  held_bytes_ += shown.size();
  cells_.emplace(column_, held_cell{cell_row_, std::move(shown)});
  // What lies past the output stop in column order can never be shown.
  while (cells_.size() > 1 && held_bytes_ - std::prev(cells_.end())->second.text.size() > tidy_.stop()) {
    held_bytes_ -= std::prev(cells_.end())->second.text.size();
    cells_.erase(std::prev(cells_.end()));
  }
}

void sheet_reader::write_row() {
  uint32_t written_column = 0;  // the last column written on this row, from 1
  for (const auto& [at, cell] : cells_) {
    // A second cell of the same column takes the next one.
    const uint32_t column = at > written_column ? at : written_column + 1;
    // A cell of column n stands after n - 1 tabs; empty columns before it keep their place.
    const uint32_t gap = column - written_column - 1;
    if (gap <= widest_tabbed_gap) {
      tidy_.append(std::string(written_column == 0 ? gap : gap + 1, '\t'));
    } else {
      if (written_column > 0) tidy_.push_back('\t');
      tidy_.append(fmt::format("{}{}: ", column_letters(column), std::max<uint32_t>(cell.row, 1)));
    }
    tidy_.append(cell.text);
    written_column = column;
  }
  cells_.clear();
  held_bytes_ = 0;
}

void sheet_reader::finish() {
  write_row();  // cells of a row that was never closed
  tidy_.finish();
}

}  // namespace corvane::attach
