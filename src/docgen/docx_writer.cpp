// The Word writer: the main document part from the Markdown blocks, styled only by the
// template's style ids, so the look is entirely the template's.
#include <algorithm>
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "docgen/writers.hpp"

namespace corvane::docgen {
namespace {

constexpr std::string_view part_start =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
// A4 portrait in twips, one-inch margins.
constexpr std::string_view section_properties =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/>"
    "<w:docGrid w:linePitch=\"360\"/></w:sectPr>";
// The same page turned, for a section that holds a table too wide for the upright one.
constexpr std::string_view landscape_section_properties =
    "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
    "w:bottom=\"1440\" w:left=\"1440\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:cols w:space=\"425\"/>"
    "<w:docGrid w:linePitch=\"360\"/></w:sectPr>";
constexpr std::string_view part_end = "</w:body></w:document>";
// The text width of the page: 11906 less two margins of 1440; turned, 16838 less the same.
constexpr unsigned text_width = 9026;
constexpr unsigned landscape_text_width = 13958;
// What a cell should hold on one line, in half-ems (an ASCII letter or digit is one, a Hangul
// syllable two): four digits or two syllables. Columns that leave less on the upright page
// send the table to a turned one, and there its text shrinks until they fit.
constexpr unsigned line_half_ems = 4;
// The template's table styles give each cell 108 twips of room left and right, and its text is
// 11 pt: a Hangul syllable takes 220 twips.
constexpr unsigned style_cell_margin = 108;
constexpr unsigned style_glyph_width = 220;

// `size` in half-points; 0 keeps the style's.
void docx_runs(std::string& out, const Runs& runs, bool force_bold, unsigned size = 0) {
  for (const auto& run : runs) {
    out += "<w:r>";
    const bool bold = run.bold || force_bold;
    if (bold || size != 0) {
      out += "<w:rPr>";
      if (bold) out += "<w:b/>";
      if (size != 0) fmt::format_to(std::back_inserter(out), "<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", size);
      out += "</w:rPr>";
    }
    out += "<w:t xml:space=\"preserve\">";
    append_xml_escaped(out, run.text);
    out += "</w:t></w:r>";
  }
}

void docx_paragraph(std::string& out, std::string_view style, const Runs& runs) {
  out += "<w:p>";
  if (!style.empty()) out.append("<w:pPr><w:pStyle w:val=\"").append(style).append("\"/></w:pPr>");
  docx_runs(out, runs, false);
  out += "</w:p>";
}

// Cell margins and text size for columns too narrow for the style's. Once the style's margins
// fill the column (from 42 columns on) a cell has no room left for text, and LibreOffice draws
// none of it; well before that a syllable no longer fits and spills over its neighbours. Such
// tables get margins of an eighth of the column and, where one syllable still does not fit,
// text sized to the room left.
struct narrow_cells {
  unsigned margin = 0;  // twips each side; 0 keeps the style's
  unsigned size = 0;    // half-points; 0 keeps the style's
};

// The room for text a column of this width leaves once the cells' margins are taken.
unsigned cell_room(unsigned column_width) {
  const unsigned margin = narrow_cell_margin(column_width, style_cell_margin);
  return column_width - 2 * (margin == 0 ? style_cell_margin : margin);
}

// `half_ems`: what the text must fit on a line; the text shrinks where the room is less.
narrow_cells narrow_layout(unsigned column_width, unsigned half_ems = 2) {
  const unsigned margin = narrow_cell_margin(column_width, style_cell_margin);
  const unsigned room = cell_room(column_width);
  // A half-em of the style's 11-point text is 110 twips; at n half-points it is 5n twips. A
  // syllable is an em wide in every Hangul font; digits and letters run wider in the font
  // LibreOffice puts in place of the template's, the bold ones of the first row most (four bold
  // digits at 5 points took more than 262 twips), so they are given two fifths more.
  const unsigned needed = half_ems * style_glyph_width / 2;
  const unsigned per_half_point = half_ems <= 2 ? 5 : 7;
  const unsigned size = room < needed ? std::max(room / (per_half_point * half_ems), 2u) : 0;
  if (margin == 0 && size == 0) return {};
  return {margin, size};
}

// The widest cell text in half-ems, up to what one line should hold: longer text wraps anyway.
unsigned widest_cell(const Table& table) {
  unsigned widest = 0;
  for (const auto& row : table.rows) {
    for (const auto& cell : row) {
      unsigned width = 0;
      for (std::size_t i = 0; i < cell.size() && width < line_half_ems;) {
        const char32_t c = utf8::next_scalar(cell, i);
        // Hangul, CJK and full-width forms take a whole em.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                          (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
        width += wide ? 2 : 1;
      }
      widest = std::max(widest, std::min(width, line_half_ems));
    }
  }
  return std::max(widest, 1u);
}

// Whether the table's columns on the upright page leave too little room for its text.
bool too_wide_for_portrait(const Table& table) {
  const std::size_t columns = std::max<std::size_t>(table.rows.front().size(), 1);
  return cell_room(static_cast<unsigned>(text_width / columns)) < widest_cell(table) * style_glyph_width / 2;
}

void docx_table(std::string& out, const Table& table, bool landscape) {
  const std::size_t columns = std::max<std::size_t>(table.rows.front().size(), 1);
  const auto width = static_cast<unsigned>((landscape ? landscape_text_width : text_width) / columns);
  const auto narrow = landscape ? narrow_layout(width, widest_cell(table)) : narrow_layout(width);
  out += fmt::format("<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"{}\" w:type=\"dxa\"/>",
                     columns * width);
  if (narrow.margin != 0)
    fmt::format_to(std::back_inserter(out),
                   "<w:tblCellMar><w:left w:w=\"{0}\" w:type=\"dxa\"/><w:right w:w=\"{0}\" w:type=\"dxa\"/></w:tblCellMar>",
                   narrow.margin);
  out += "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" "
         "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
  const auto grid_column = fmt::format("<w:gridCol w:w=\"{}\"/>", width);
  for (std::size_t c = 0; c < columns; ++c) out += grid_column;
  out += "</w:tblGrid>";
  const auto cell_start =
      fmt::format("<w:tc><w:tcPr><w:tcW w:w=\"{}\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>", width);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    out += "<w:tr>";
    for (const auto& cell : table.rows[r]) {
      out += cell_start;
      docx_runs(out, Runs{{cell, false}}, r == 0, narrow.size);
      out += "</w:p></w:tc>";
    }
    out += "</w:tr>";
  }
  // On a turned page the paragraph that ends its section follows instead.
  out += landscape ? "</w:tbl>" : "</w:tbl><w:p/>";
}

struct block_writer {
  std::string& out;
  void operator()(const Heading& h) const {
    constexpr std::string_view styles[] = {"Heading1", "Heading2", "Heading3"};
    docx_paragraph(out, styles[std::clamp<std::size_t>(h.level, 1, 3) - 1], h.runs);
  }
  void operator()(const Paragraph& p) const { docx_paragraph(out, {}, p.runs); }
  void operator()(const Bullet& b) const {
    constexpr std::string_view styles[] = {"ListBullet", "ListBullet2", "ListBullet3"};
    docx_paragraph(out, styles[std::min<std::size_t>(b.level, 2)], b.runs);
  }
  void operator()(const Numbered& n) const {
    // Literal numbers, not Word list numbering: the document shows the source's own numbers.
    Runs runs{{fmt::format("{}. ", n.number), false}};
    runs.insert(runs.end(), n.runs.begin(), n.runs.end());
    docx_paragraph(out, {}, runs);
  }
  void operator()(const Table& t) const {
    if (!too_wide_for_portrait(t)) {
      docx_table(out, t, false);
      return;
    }
    // A section ends with the paragraph that holds its properties: the one before the table
    // closes the upright pages so far, the one after it the turned pages of the table.
    if (!out.empty()) out.append("<w:p><w:pPr>").append(section_properties).append("</w:pPr></w:p>");
    docx_table(out, t, true);
    out.append("<w:p><w:pPr>").append(landscape_section_properties).append("</w:pPr></w:p>");
  }
};

}  // namespace

std::expected<PackageChanges, std::string> docx_changes(std::string_view title, std::string_view text) {
  return docx_changes(title, parse_markdown(text));
}

std::expected<PackageChanges, std::string> docx_changes(std::string_view title, const std::vector<MdBlock>& blocks) {
  std::string body;
  const auto trimmed_title = utf8::trim(title);
  // The title is taken as written: its markers are not read as bold.
  if (!trimmed_title.empty()) docx_paragraph(body, "Title", Runs{{std::string(trimmed_title), false}});
  for (const auto& block : blocks) std::visit(block_writer{body}, block);
  if (body.empty()) body = "<w:p/>";

  std::string document;
  document.reserve(part_start.size() + body.size() + section_properties.size() + part_end.size());
  document.append(part_start).append(body).append(section_properties).append(part_end);

  auto core = template_entry(word_template(), "docProps/core.xml");
  if (!core) return std::unexpected(core.error());
  PackageChanges changes;
  changes.replaced.emplace("word/document.xml", std::move(document));
  changes.replaced.emplace("docProps/core.xml", set_core_title(*core, title));
  return changes;
}

}  // namespace corvane::docgen
