/*
 * Works out, cell by cell, whether a table's style hides the text. Each open table has an entry on
 * a stack, so a nested table keeps its own style, look and position and the outer one resumes when
 * it closes. Table properties and the grid must come before the rows, since each cell is settled
 * from what has been read by then. A cell's answer is computed as it opens, again if it gives a
 * span, and dropped as it closes.
 */
#include "attach/word_tables.hpp"

#include <charconv>

namespace corvane::attach {
namespace {

// Same order as table_part: the index of a name found here is cast straight to the enum, so both
// lists must change together.
constexpr std::array<std::string_view, table_part_count> part_names{
    "wholeTable", "band1Vert", "band2Vert", "band1Horz", "band2Horz", "firstCol", "lastCol",
    "firstRow",   "lastRow",   "neCell",    "nwCell",    "seCell",    "swCell",
};

// w:tblLook's bits (its w:val), as the attributes of later writers also give them.
constexpr uint16_t look_first_row = 0x0020, look_last_row = 0x0040, look_first_column = 0x0080,
                   look_last_column = 0x0100, look_no_horizontal_bands = 0x0200,
                   look_no_vertical_bands = 0x0400;

bool on(const std::optional<std::string>& value) { return value == "1" || value == "true" || value == "on"; }

// The hexadecimal value is the base and each named attribute present then sets or clears its own
// bit: "04A0" with firstRow="0" gives 0x0480. A value that does not parse counts as 0.
uint16_t read_look(const xml_tag& tag) {
  uint16_t look = 0;
  if (const auto value = tag.attribute("val", true)) {
    unsigned bits = 0;
    std::from_chars(value->data(), value->data() + value->size(), bits, 16);
    look = uint16_t(bits);
  }
  static constexpr std::pair<std::string_view, uint16_t> flags[] = {
      {"firstRow", look_first_row},       {"lastRow", look_last_row},
      {"firstColumn", look_first_column}, {"lastColumn", look_last_column},
      {"noHBand", look_no_horizontal_bands}, {"noVBand", look_no_vertical_bands},
  };
  for (const auto& [name, bit] : flags) {
    const auto value = tag.attribute(name, true);
    if (!value) continue;
    look = on(value) ? uint16_t(look | bit) : uint16_t(look & ~bit);
  }
  return look;
}

}  // namespace

std::optional<table_part> table_part_named(std::string_view type) {
  for (size_t i = 0; i < part_names.size(); ++i)
    if (part_names[i] == type) return table_part(i);
  return std::nullopt;
}

void word_tables::tag(const xml_tag& tag) {
  const auto name = tag.name;
  if (name == "w:tbl") {
    if (tag.closing && !tables_.empty()) tables_.pop_back();
    else if (tag.opens() && !tag.empty) tables_.emplace_back();
    return;
  }
  if (tables_.empty()) return;
  table& t = tables_.back();
  if (name == "w:tblPr") {
    t.in_properties = tag.opens() && !tag.empty;
  } else if (name == "w:tblGrid") {
    t.in_grid = tag.opens() && !tag.empty;
  } else if (name == "w:gridCol" && t.in_grid && tag.opens()) {
    ++t.grid_columns;
  } else if (name == "w:tblStyle" && t.in_properties && tag.opens() && styles_) {
    const auto id = tag.attribute("val", true);
    const auto found = id ? styles_->find(*id) : styles_->end();
    // Points into the caller's map, so its entries must outlive the reading of the table.
    t.style = found == styles_->end() ? nullptr : &found->second;
  } else if (name == "w:tblLook" && t.in_properties && tag.opens()) {
    t.look = read_look(tag);
  } else if (name == "w:tr") {
    if (tag.opens() && !tag.empty) {
      // Counting starts at -1, which makes the first row 0.
      ++t.row;
      t.column = 0;
      t.span = 1;
      t.last_row = false;
    }
  } else if (name == "w:cnfStyle" && tag.opens() && t.column == 0 && !t.cell_open) {
    // In the row's properties, before its first cell: Word's own mark of the last row.
    const auto bits = tag.attribute("val", true);
    t.last_row = on(tag.attribute("lastRow", true)) || (bits && bits->size() > 1 && (*bits)[1] == '1');
  } else if (name == "w:tc") {
    if (tag.closing) {
      // The next cell starts after all the grid columns this one covers: column 1 with a span of 2
      // leads to column 3.
      t.column += t.span;
      t.span = 1;
      t.cell_open = false;
      t.cell.reset();
    } else if (tag.opens() && !tag.empty) {
      t.span = 1;
      // A cell without a w:gridSpan gets no later call, so it is settled here with a span of 1.
      settle(t);
    }
  } else if (name == "w:gridSpan" && tag.opens() && t.cell_open) {
    uint32_t span = 1;
    if (const auto value = tag.attribute("val", true))
      std::from_chars(value->data(), value->data() + value->size(), span);
    // A span of 0, of 64 or more, or one that cannot be read counts as 1.
    t.span = span > 0 && span < 64 ? span : 1;
    settle(t);
  }
}

void word_tables::settle(table& t) {
  std::optional<bool> vanish;
  if (t.style) {
    const auto apply = [&](table_part part, bool applies) {
      // A part that says nothing leaves the earlier answer, while an explicit false overrides an
      // earlier true.
      if (const auto& value = (*t.style)[size_t(part)]; applies && value) vanish = value;
    };
    const bool first_row = t.look & look_first_row && t.row == 0;
    const bool last_row = t.look & look_last_row && t.last_row;
    const bool first_col = t.look & look_first_column && t.column == 0;
    // Of four grid columns, a cell at column 2 with a span of 2 reaches the last. Without a
    // counted grid no cell does.
    const bool last_col = t.look & look_last_column && t.grid_columns > 0 && t.column + t.span >= t.grid_columns;
    // Bands count the rows and columns after a first row or column that has its own look.
    const int32_t band_row = t.row - (t.look & look_first_row ? 1 : 0);
    const int64_t band_column = int64_t(t.column) - (t.look & look_first_column ? 1 : 0);
    const bool horizontal = !(t.look & look_no_horizontal_bands) && !first_row && !last_row && band_row >= 0;
    const bool vertical = !(t.look & look_no_vertical_bands) && !first_col && !last_col && band_column >= 0;
    apply(table_part::whole, true);
    // With a first column set apart, column 1 is band column 0 and takes the first band, column 2
    // the second.
    apply(table_part::band1_vert, vertical && band_column % 2 == 0);
    apply(table_part::band2_vert, vertical && band_column % 2 == 1);
    apply(table_part::band1_horz, horizontal && band_row % 2 == 0);
    apply(table_part::band2_horz, horizontal && band_row % 2 == 1);
    apply(table_part::first_col, first_col);
    apply(table_part::last_col, last_col);
    apply(table_part::first_row, first_row);
    apply(table_part::last_row, last_row);
    apply(table_part::ne_cell, first_row && last_col);
    apply(table_part::nw_cell, first_row && first_col);
    apply(table_part::se_cell, last_row && last_col);
    apply(table_part::sw_cell, last_row && first_col);
  }
  t.cell = vanish;
  t.cell_open = true;
}

std::optional<bool> word_tables::cell_vanish() const {
  // Between a nested table's start and its first cell, or between its cells, the enclosing cell
  // still answers. An open cell whose style says nothing gives none, without asking further out.
  for (auto t = tables_.rbegin(); t != tables_.rend(); ++t)
    if (t->cell_open) return t->cell;
  return std::nullopt;
}

}  // namespace corvane::attach
