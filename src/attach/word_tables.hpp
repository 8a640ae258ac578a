#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "attach/xml_text.hpp"

// What a Word table style hides (w:vanish), for the table as a whole and for its conditional
// parts (w:tblStylePr), and which of them reach each cell as a document's tables are read.
namespace corvane::attach {

// The conditional parts in the order they apply, each over the ones before it.
enum class table_part : uint8_t {
  whole, band1_vert, band2_vert, band1_horz, band2_horz, first_col, last_col, first_row, last_row,
  ne_cell, nw_cell, se_cell, sw_cell,
};
inline constexpr size_t table_part_count = 13;
// The part a w:tblStylePr's type names, or none.
std::optional<table_part> table_part_named(std::string_view type);

// A table style's w:vanish per part, as its w:basedOn chain settles each.
using table_style = std::array<std::optional<bool>, table_part_count>;

// Follows the tables of a Word body tag by tag (nested ones too) and gives, inside a cell, what
// the table's style says of hiding its text. The parts that depend on the last row need the
// table's end, which a reader going forward has not seen: only the row and column counts known
// so far are used, so a last row is known only by its w:cnfStyle mark.
class word_tables {
 public:
  explicit word_tables(const std::unordered_map<std::string, table_style>* styles) : styles_(styles) {}
  // Takes every tag of the body, prefixes already made usual.
  void tag(const xml_tag& tag);
  // What the innermost table's style says of the cell being read; none outside tables.
  std::optional<bool> cell_vanish() const;

 private:
  struct table {
    const table_style* style = nullptr;
    uint16_t look = 0x04A0;  // w:tblLook: first row, first column, no vertical bands
    uint32_t grid_columns = 0;
    int32_t row = -1;
    uint32_t column = 0;  // of the open cell
    uint32_t span = 1;
    bool last_row = false;  // the row's w:cnfStyle says so
    bool in_properties = false;
    bool in_grid = false;
    bool cell_open = false;
    std::optional<bool> cell;  // settled for the open cell
  };
  void settle(table& t);

  const std::unordered_map<std::string, table_style>* styles_;
  std::vector<table> tables_;
};

}  // namespace corvane::attach
