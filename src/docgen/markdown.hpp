#pragma once
// The small Markdown dialect the document tools take from the model ("# 제목, - 목록, | 표 |"):
// one block per non-blank line, tables the only thing spanning lines, "**" the only inline
// mark. Pure text work: no state, no I/O, no failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::docgen {

struct TextRun {
  std::string text;
  bool bold = false;

  bool operator==(const TextRun&) const = default;
};
using Runs = std::vector<TextRun>;

struct Heading {
  std::uint8_t level = 1;  // 1 to 3
  Runs runs;
  bool operator==(const Heading&) const = default;
};
struct Paragraph {
  Runs runs;
  bool operator==(const Paragraph&) const = default;
};
struct Bullet {
  std::uint8_t level = 0;  // 0 to 2
  Runs runs;
  bool operator==(const Bullet&) const = default;
};
struct Numbered {
  std::uint32_t number = 0;  // as written in the source, 0 to 999
  Runs runs;
  bool operator==(const Numbered&) const = default;
};
// At least one row; every row has the same number of cells, at least one.
struct Table {
  std::vector<std::vector<std::string>> rows;
  bool operator==(const Table&) const = default;
};

// The alternatives' order is the block kind's tag number.
using MdBlock = std::variant<Heading, Paragraph, Bullet, Numbered, Table>;

// The blocks of the text in source order; empty or blank text gives none.
std::vector<MdBlock> parse_markdown(std::string_view text);

// Splits a line at "**" into plain and bold runs; unbalanced markers leave one plain run holding
// the whole text, markers included.
Runs parse_runs(std::string_view text);

// The cells of one table row (the trimmed line, not a separator): one leading and one trailing
// bar dropped, split at every bar, each cell trimmed and then stripped of "**".
std::vector<std::string> next_table_cell(std::string_view row);

// Text safe for XML character data and attribute values: the five markup characters as
// entities, control characters other than TAB dropped.
std::string xml_escape(std::string_view text);
// Appends the escaped text, for writers that build one large part.
void append_xml_escaped(std::string& out, std::string_view text);

// The texts of the runs, concatenated.
std::string runs_text(const Runs& runs);

}  // namespace corvane::docgen
