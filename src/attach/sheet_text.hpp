#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "attach/number_format.hpp"
#include "attach/xml_text.hpp"

// A workbook's cells as the spreadsheet shows them: text cells as their text, formulas as their
// stored values (or, with none stored, as the formula), dates as dates, numbers through their
// number formats, one row a line with the cells separated by tabs.
namespace corvane::attach {

// What a number format shows of a date serial: nothing (a plain number), the day, the time.
struct date_shape {
  bool date = false;
  bool time = false;
  bool seconds = false;
  int decimals = 0;  // of a second: "ss.00" shows hundredths
  bool any() const { return date || time; }
};
date_shape date_shape_of(uint32_t format_id, std::string_view code);

// A serial day number (days since the workbook's epoch, the time as the fraction) as
// "2025-03-14", "09:30", "2025-03-14 09:30:15", "2025-03-14 09:30:15.25"; empty when out of
// the calendar's range.
std::string format_serial(double serial, date_shape shape, bool date1904);

// A stored number as the general format shows it: up to 15 significant digits, or an integer
// of 16 or 17 digits as it is stored.
std::string format_number(std::string_view stored);

// The text of each string item of sharedStrings.xml, phonetic guides left out, kept end to end.
// A table can hold millions of items: kept one string each, a small entry could take gigabytes;
// past the caps further items are not kept, and their cells say so.
class shared_strings {
 public:
  static constexpr size_t max_items = 4u << 20;
  static constexpr size_t max_bytes = 32u << 20;
  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t index) const;
  // Why an item was not kept whole, if it was not.
  enum class loss : uint8_t { none, too_large, damaged };
  loss lost(size_t index) const { return index < first_lost_ ? loss::none : why_; }
  void start_item();
  void append(std::string_view text);
  // The entry ended early: the items from `first` on are not whole.
  void lose_from(size_t first, loss why);

 private:
  std::string text_;
  std::vector<uint32_t> ends_;
  bool open_ = false;  // the last item still takes text
  size_t first_lost_ = SIZE_MAX;
  loss why_ = loss::none;
};

class shared_strings_reader final : public markup_handler {
 public:
  void append(std::string_view text) override;
  void tag(std::string_view tag) override;
  // The entry was not read to its end: the item it broke off in, and all after it, are lost.
  void broke_off(shared_strings::loss why) { strings.lose_from(in_item_ ? strings.size() - 1 : strings.size(), why); }
  shared_strings strings;

 private:
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_depth_ = 0;
};

// How a cell format shows numbers: as a date or time, or through its number format.
struct cell_format {
  date_shape shape;
  const number_format* format = nullptr;  // none for the general format
};

// The cell formats of a workbook, by the index a cell's "s" attribute gives.
class cell_formats {
 public:
  cell_formats() = default;
  // The styles point into the formats: a move keeps them in place, a copy would not.
  cell_formats(cell_formats&&) = default;
  cell_formats(const cell_formats&) = delete;
  cell_formats& operator=(const cell_formats&) = delete;
  const cell_format& operator[](uint32_t style) const {
    static const cell_format general;
    return style < styles_.size() ? styles_[style] : general;
  }

 private:
  friend class styles_reader;
  std::deque<number_format> formats_;  // stays in place as it grows
  std::vector<cell_format> styles_;
};

// styles.xml: the number format of each cell format.
class styles_reader final : public markup_handler {
 public:
  void append(std::string_view) override {}
  void tag(std::string_view tag) override;
  cell_formats formats() const;

 private:
  bool in_cell_formats_ = false;
  std::vector<uint32_t> cell_formats_;  // number format ids
  std::unordered_map<uint32_t, std::string> codes_;
};

struct sheet_context {
  std::string_view name;
  bool hidden = false;
  const shared_strings* strings = nullptr;
  const cell_formats* formats = nullptr;
  bool date1904 = false;
};

// One worksheet into the tidier: its name on a line of its own, then its rows.
class sheet_reader final : public markup_handler {
 public:
  sheet_reader(line_tidier& tidy, const sheet_context& context);
  void append(std::string_view text) override;
  void tag(std::string_view tag) override;
  bool done() const override { return tidy_.full(); }
  void finish();
  // Where the sheet's own text begins in the output: after its name.
  size_t text_start() const { return text_start_; }

 private:
  void start_cell(const xml_tag& tag);
  void end_cell();
  // Writes the row's cells in the order of their columns, whatever order the file wrote them in.
  void write_row();

  line_tidier& tidy_;
  sheet_context context_;
  size_t text_start_ = 0;
  uint32_t row_ = 0;  // the row being read, from 1
  uint32_t previous_column_ = 0;  // the column of the cell before, written or empty
  // The row's cells by column, equal columns in the order written; the text past the output
  // stop is let go as it comes, the highest columns first.
  struct held_cell {
    uint32_t row;
    std::string text;
  };
  std::multimap<uint32_t, held_cell> cells_;
  size_t held_bytes_ = 0;
  // The cell being read.
  bool in_cell_ = false;
  uint32_t column_ = 0;
  uint32_t cell_row_ = 0;
  std::string type_;
  uint32_t style_ = 0;
  bool in_value_ = false;
  bool has_value_ = false;  // a <v> element, even an empty one
  bool in_formula_ = false;
  bool in_inline_text_ = false;
  int phonetic_depth_ = 0;
  std::string value_;
  std::string formula_;
};

}  // namespace corvane::attach
