/*
 * Turns a small Markdown dialect into typed blocks and escapes text for XML. parse_markdown cuts
 * the text into lines; those starting with a bar gather in a pending table, and other lines close
 * that table and go to text_block, which tries heading, bullet and numbered item in turn before
 * falling back to a paragraph. Inline bold becomes runs through parse_runs, while table cells are
 * plain strings that lose their marks.
 */
#include "docgen/markdown.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace corvane::docgen {
namespace {

constexpr std::string_view bold_mark = "**";
constexpr std::string_view bullet_dot = "\xE2\x80\xA2 ";  // U+2022 and a space

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every "**" removed.
std::string without_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    // Unlike parse_runs, this drops an unpaired mark too: "a**b" gives "ab".
    const auto mark = text.find(bold_mark, at);
    out.append(text.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
    if (mark == std::string_view::npos) return out;
    at = mark + bold_mark.size();
  }
}

// A row of nothing but dashes, colons, blanks and bars (once the outer bars are gone): the
// line under a table's header.
bool is_separator(std::string_view trimmed) {
  while (trimmed.starts_with('|')) trimmed.remove_prefix(1);
  while (trimmed.ends_with('|')) trimmed.remove_suffix(1);
  trimmed = utf8::trim(trimmed);
  // A line of bars alone is empty by now; it counts as a row of empty cells, not as a separator.
  if (trimmed.empty()) return false;
  return trimmed.find_first_not_of("-: |") == std::string_view::npos;
}

// The number and item text of a "12. item" or "3) item" line.
bool numbered_item(std::string_view line, std::uint32_t& number, std::string_view& item) {
  std::size_t digits = 0;
  while (digits < line.size() && is_digit(line[digits])) ++digits;
  // Four digits or more, as in "2024. text", stay a paragraph, and so does a bare "12." The size
  // test also keeps the two reads below inside the line.
  if (digits == 0 || digits > 3 || line.size() < digits + 2) return false;
  if ((line[digits] != '.' && line[digits] != ')') || line[digits + 1] != ' ') return false;
  number = 0;
  for (std::size_t i = 0; i < digits; ++i) number = number * 10 + std::uint32_t(line[i] - '0');
  item = utf8::trim(line.substr(digits + 2));
  return true;
}

// Two bytes of indent make one level: 3 gives 1, and 6 gives 3, which a top of 2 cuts to 2.
std::uint8_t indent_level(std::size_t indent, std::size_t top) {
  return static_cast<std::uint8_t>(std::min(indent / 2, top));
}

// One classified non-table line; false for a blank line.
bool text_block(std::string_view line, std::size_t indent, std::vector<MdBlock>& out) {
  if (line.empty()) return false;
  if (line.starts_with('#')) {
    // With hashes alone the search gives npos; min turns it into the line's length, so substr
    // yields an empty rest instead of throwing.
    const std::size_t hashes = std::min(line.find_first_not_of('#'), line.size());
    const auto rest = utf8::trim(line.substr(hashes));
    // A line of hashes alone is not a heading; it falls through to the rules below.
    if (!rest.empty()) {
      out.emplace_back(Heading{static_cast<std::uint8_t>(std::min<std::size_t>(hashes, 3)), parse_runs(rest)});
      return true;
    }
  }
  // The blank is part of each marker, so a line opening with "**bold**" is not taken for a bullet.
  for (std::string_view marker : {std::string_view("- "), std::string_view("* "), bullet_dot}) {
    if (line.starts_with(marker)) {
      out.emplace_back(Bullet{indent_level(indent, 2), parse_runs(utf8::trim(line.substr(marker.size())))});
      return true;
    }
  }
  std::uint32_t number = 0;
  std::string_view item;
  if (numbered_item(line, number, item)) {
    out.emplace_back(Numbered{number, parse_runs(item)});
    return true;
  }
  out.emplace_back(Paragraph{parse_runs(line)});
  return true;
}

void make_rectangular(Table& table) {
  std::size_t width = 1;
  for (const auto& row : table.rows) width = std::max(width, row.size());
  for (auto& row : table.rows) row.resize(width);
}

}  // namespace

std::vector<std::string> next_table_cell(std::string_view row) {
  if (row.starts_with('|')) row.remove_prefix(1);
  if (row.ends_with('|')) row.remove_suffix(1);
  std::vector<std::string> cells;
  for (;;) {
    const auto bar = row.find('|');
    // For the last cell bar is npos, and substr then takes the rest. An empty row still gives one
    // empty cell, which keeps tables at least one column wide.
    cells.push_back(without_marks(utf8::trim(row.substr(0, bar))));
    if (bar == std::string_view::npos) return cells;
    row.remove_prefix(bar + 1);
  }
}

std::vector<MdBlock> parse_markdown(std::string_view text) {
  std::vector<MdBlock> blocks;
  Table pending;
  const auto close_table = [&] {
    if (pending.rows.empty()) return;
    make_rectangular(pending);
    blocks.emplace_back(std::move(pending));
    pending = Table{};
  };
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto right_trimmed = utf8::trim_end(line);
    const auto trimmed = utf8::trim(right_trimmed);
    // The indent is a byte count: an ideographic space weighs 3, a tab 1.
    const auto indent = static_cast<std::size_t>(trimmed.data() - right_trimmed.data());
    if (trimmed.starts_with('|')) {
      if (!is_separator(trimmed)) pending.rows.push_back(next_table_cell(trimmed));
      continue;
    }
    // Closing first keeps the source order. A blank line gets here too, so it parts two tables.
    close_table();
    text_block(trimmed, indent, blocks);
  }
  // The text may end on a table row, with no later line to close it.
  close_table();
  return blocks;
}

Runs parse_runs(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const auto mark = text.find(bold_mark, at);
    pieces.push_back(text.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
    if (mark == std::string_view::npos) break;
    at = mark + bold_mark.size();
  }
  Runs runs;
  // n marks give n + 1 pieces, so an even count means an unpaired mark: "a**b" has 2 pieces and
  // comes back whole.
  if (pieces.size() % 2 == 0) {
    runs.push_back({std::string(text), false});
    return runs;
  }
  // Odd pieces lay between two marks: "a**b**c" gives a, bold b, c. Empty pieces are skipped, so
  // "**b**" is a single bold run.
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (!pieces[i].empty()) runs.push_back({std::string(pieces[i]), i % 2 == 1});
  return runs;
}

void append_xml_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  const auto flush = [&](std::size_t i) { out.append(text.substr(plain, i - plain)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // An entity left empty means the bytes are dropped. Newline and carriage return go this way
    // too.
    std::string_view entity;
    std::size_t skip = 1;
    switch (c) {
      case '"': entity = "&quot;"; break;
      case '&': entity = "&amp;"; break;
      case '\'': entity = "&apos;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case 0xEF:
        // U+FFFE and U+FFFF are not XML characters: a part holding one would not open at all.
        if (i + 2 < text.size() && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
          skip = 3;
          break;
        }
        continue;
      default:
        if (c >= 0x20 || c == '\t') continue;
    }
    // For "a&b" this copies "a", then the entity follows, and the next plain run starts at 2.
    flush(i);
    out.append(entity);
    plain = i + skip;
    i += skip - 1;
  }
  flush(text.size());
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped(out, text);
  return out;
}

std::string runs_text(const Runs& runs) {
  std::string out;
  for (const auto& run : runs) out += run.text;
  return out;
}

}  // namespace corvane::docgen
