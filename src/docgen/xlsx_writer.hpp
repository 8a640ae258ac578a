#pragma once
// The Excel writer: one worksheet from a grid of cell texts, each cell a formula, a number or
// a text by the rules below. No template: libxlsxwriter builds the workbook.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::docgen {

using SheetRows = std::vector<std::vector<std::string>>;

inline constexpr std::size_t max_sheet_rows = 2000;
// Sheets a hundred columns wide are common; 256 is as wide as any spreadsheet program opens.
inline constexpr std::size_t max_sheet_columns = 256;

enum class cell_kind : std::uint8_t { skip, formula, number, text };

struct typed_cell {
  cell_kind kind = cell_kind::skip;
  std::string text;  // the formula without its "=" and with its prefixes, or the text as received
  double number = 0;
};

// The cell is first rid of the characters no XML part may hold (the C0 controls but tab, line
// feed and carriage return, and U+FFFE and U+FFFF). An empty cell is then skipped; a trimmed
// text starting with "=" whose rest can_be_formula is a formula;
// digits, "-" and "." with commas as thousands separators only (groups of three) that parse
// whole as a decimal number are a number, unless they start with "0" and another character
// that is not "." (codes such as «007» and «010-1234» stay text); anything else is the text
// as received, untrimmed.
typed_cell classify_cell(std::string_view cell);

// Whether `formula` (the text after "=") has the shape of a formula: operands and operators in
// turn, brackets and quotes closed, functions named as Excel names them, no name that nothing
// defines. "=== 결과 ===", "=)", "=> 다음" and "=합계" are texts; "=SUM(A:A)", "=-B2*10%" and
// "=IF(A1>0,\"양수\",)" are formulas.
bool can_be_formula(std::string_view formula);

// The formula with "_xlfn." (and "_xlfn._xlws." where the format wants it) before each call of
// a function that Excel 2010 and later added; text inside string literals and names already
// prefixed are left alone.
std::string with_future_prefixes(std::string_view formula);

// The width of a text in the sheet's character units: East Asian wide and full-width
// characters count two, everything else one.
std::size_t display_width(std::string_view text);

// Writes the workbook to `path` (replacing a file there only once the new one is complete) and
// returns "{path}에 {count}칸 썼어요." or the Korean error text. Blocking.
std::expected<std::string, std::string> make_xlsx(const std::string& path, const SheetRows& rows);

}  // namespace corvane::docgen
