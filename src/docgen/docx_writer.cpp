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
constexpr std::string_view part_end = "</w:body></w:document>";
// The text width of the page: 11906 less two margins of 1440.
constexpr unsigned text_width = 9026;

void docx_runs(std::string& out, const Runs& runs, bool force_bold) {
  for (const auto& run : runs) {
    out += "<w:r>";
    if (run.bold || force_bold) out += "<w:rPr><w:b/></w:rPr>";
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

void docx_table(std::string& out, const Table& table) {
  const std::size_t columns = std::max<std::size_t>(table.rows.front().size(), 1);
  const auto width = text_width / columns;
  out += fmt::format(
                 "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"{}\" w:type=\"dxa\"/>"
                 "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" "
                 "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>",
                 columns * width);
  const auto grid_column = fmt::format("<w:gridCol w:w=\"{}\"/>", width);
  for (std::size_t c = 0; c < columns; ++c) out += grid_column;
  out += "</w:tblGrid>";
  const auto cell_start =
      fmt::format("<w:tc><w:tcPr><w:tcW w:w=\"{}\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>", width);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    out += "<w:tr>";
    for (const auto& cell : table.rows[r]) {
      out += cell_start;
      docx_runs(out, Runs{{cell, false}}, r == 0);
      out += "</w:p></w:tc>";
    }
    out += "</w:tr>";
  }
  out += "</w:tbl><w:p/>";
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
  void operator()(const Table& t) const { docx_table(out, t); }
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
