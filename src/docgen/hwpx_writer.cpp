// The HWPX writer: the body section from the Markdown blocks, formatted only by the template
// header's numeric ids (character properties 0, 7 to 10; border fill 3; paragraph property and
// style 0).
#include <time.h>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "docgen/writers.hpp"

namespace corvane::docgen {
namespace {

// The end of the run holding the section and column definitions in the template's section.
constexpr std::string_view section_marker = "</hp:ctrl></hp:run>";
// A heading's id is the base plus its level: levels 1 to 3 give 7 to 9, and 10 is left for bold
// body text.
constexpr std::uint32_t body_char = 0, bold_char = 10, heading_char_base = 6;
// The template page's text width: 59528 less two margins of 8504.
constexpr std::uint32_t text_width = 42520;
// The cell margins left and right that Hangul gives a table by default.
constexpr std::uint32_t cell_margin = 510;
// Serves both as each cell's height and, times the row count, as the table's: three rows give 846.
constexpr std::uint32_t row_height = 282;
// Counted in characters rather than bytes, so the cut does not fall inside a Hangul syllable.
constexpr std::size_t preview_chars = 1000;

// Bold changes the id only for body text. A heading keeps its own id for every run, so bold marks
// inside it make no difference.
void hwpx_runs(std::string& out, const Runs& runs, std::uint32_t base) {
  for (const auto& run : runs) {
    const auto id = base == body_char && run.bold ? bold_char : base;
    out += "<hp:run charPrIDRef=\"";
    out += std::to_string(id);
    out += "\"><hp:t>";
    append_xml_escaped(out, run.text);
    out += "</hp:t></hp:run>";
  }
}

// Leaves the paragraph open: the caller adds the runs and then the closing tag.
void paragraph_open(std::string& out, std::uint32_t id) {
  out += "<hp:p id=\"";
  out += std::to_string(id);
  out += "\" paraPrIDRef=\"0\" styleIDRef=\"0\" pageBreak=\"0\" columnBreak=\"0\" merged=\"0\">";
}

// Writes the table as a single run, so a paragraph must already be open around it. The counter is
// shared with the caller: the table takes the next id, then each cell's paragraph takes one in
// reading order.
void hwpx_table(std::string& out, const Table& table, std::uint32_t& counter) {
  const std::size_t rows = table.rows.size();
  const std::size_t columns = std::max<std::size_t>(table.rows.front().size(), 1);
  // Division rounds down, and the table's width is computed back from the column's so that the two
  // agree: three columns get 14173 each and the table 42519, one unit short of the page's text
  // width.
  const auto width = static_cast<std::uint32_t>(text_width / columns);
  // Narrow columns keep room for their text, as in Word documents.
  const auto narrow = narrow_cell_margin(width, cell_margin);
  // Zero means the usual margin still fits. The format wants a number written out in each cell, so
  // zero is turned back into the default here.
  const auto margin = narrow != 0 ? narrow : cell_margin;
  out += fmt::format(
                 "<hp:run charPrIDRef=\"0\"><hp:tbl id=\"{}\" zOrder=\"0\" numberingType=\"TABLE\" textWrap=\"TOP_AND_BOTTOM\" "
                 "textFlow=\"BOTH_SIDES\" lock=\"0\" dropcapstyle=\"None\" pageBreak=\"CELL\" repeatHeader=\"1\" rowCnt=\"{}\" "
                 "colCnt=\"{}\" cellSpacing=\"0\" borderFillIDRef=\"3\" noAdjust=\"0\"><hp:sz width=\"{}\" widthRelTo=\"ABSOLUTE\" "
                 "height=\"{}\" heightRelTo=\"ABSOLUTE\" protect=\"0\"/><hp:pos treatAsChar=\"1\" affectLSpacing=\"0\" "
                 "flowWithText=\"1\" allowOverlap=\"0\" holdAnchorAndSO=\"0\" vertRelTo=\"PARA\" horzRelTo=\"COLUMN\" "
                 "vertAlign=\"TOP\" horzAlign=\"LEFT\" vertOffset=\"0\" horzOffset=\"0\"/><hp:outMargin left=\"0\" right=\"0\" "
                 "top=\"0\" bottom=\"0\"/><hp:inMargin left=\"{}\" right=\"{}\" top=\"141\" bottom=\"141\"/>",
                 next_paragraph_id(counter), rows, columns, columns * width, rows * row_height, margin, margin);
  for (std::size_t i = 0; i < rows; ++i) {
    out += "<hp:tr>";
    // Cells follow the row's own length while the column count comes from the first row, so rows
    // are expected to be equally long.
    for (std::size_t j = 0; j < table.rows[i].size(); ++j) {
      const auto id = next_paragraph_id(counter);
      out += fmt::format(
                     "<hp:tc name=\"\" header=\"{}\" hasMargin=\"0\" protect=\"0\" editable=\"0\" dirty=\"0\" "
                     "borderFillIDRef=\"3\"><hp:subList id=\"\" textDirection=\"HORIZONTAL\" lineWrap=\"BREAK\" "
                     "vertAlign=\"CENTER\" linkListIDRef=\"0\" linkListNextIDRef=\"0\" textWidth=\"0\" textHeight=\"0\" "
                     "hasTextRef=\"0\" hasNumRef=\"0\">",
                     i == 0 ? 1 : 0);
      paragraph_open(out, id);
      // Cell text goes in as one run, bold in the first row only, which is also the row marked as
      // header above.
      hwpx_runs(out, Runs{{table.rows[i][j], i == 0}}, body_char);
      out += fmt::format(
                     "</hp:p></hp:subList><hp:cellAddr colAddr=\"{}\" rowAddr=\"{}\"/><hp:cellSpan colSpan=\"1\" "
                     "rowSpan=\"1\"/><hp:cellSz width=\"{}\" height=\"{}\"/><hp:cellMargin left=\"{}\" right=\"{}\" "
                     "top=\"141\" bottom=\"141\"/></hp:tc>",
                     j, i, width, row_height, margin, margin);
    }
    out += "</hp:tr>";
  }
  out += "</hp:tbl></hp:run>";
}

// The prefix is a run of its own and never bold, so a number or bullet looks the same before bold
// text as before plain text.
Runs prefixed(std::string prefix, const Runs& runs) {
  Runs out{{std::move(prefix), false}};
  out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

// Writes only the runs of a block; opening and closing the paragraph is left to hwpx_changes. That
// holds for tables too, since a table sits inside a run.
struct block_writer {
  std::string& out;
  std::uint32_t& counter;
  void operator()(const Heading& h) const { hwpx_runs(out, h.runs, heading_char_base + h.level); }
  void operator()(const Paragraph& p) const { hwpx_runs(out, p.runs, body_char); }
  void operator()(const Bullet& b) const {
    // A literal bullet, four spaces a level: HWPX list numbering would need ids of its own.
    std::string mark;
    // Level 0 gets no indent, level 2 gets eight spaces.
    for (std::uint8_t i = 0; i < b.level; ++i) mark += "    ";
    mark += "\xE2\x80\xA2 ";
    hwpx_runs(out, prefixed(std::move(mark), b.runs), body_char);
  }
  void operator()(const Numbered& n) const { hwpx_runs(out, prefixed(fmt::format("{}. ", n.number), n.runs), body_char); }
  void operator()(const Table& t) const { hwpx_table(out, t, counter); }
};

// Plain text of a block for the preview. Cells are parted by a space and rows by a line break, so
// a table of a, b over c, d reads "a b" and then "c d".
std::string block_text(const MdBlock& block) {
  if (const auto* table = std::get_if<Table>(&block)) {
    std::string text;
    for (std::size_t r = 0; r < table->rows.size(); ++r) {
      if (r > 0) text += "\r\n";
      for (std::size_t c = 0; c < table->rows[r].size(); ++c) {
        if (c > 0) text += ' ';
        text += table->rows[r][c];
      }
    }
    return text;
  }
  return std::visit([](const auto& b) -> std::string {
    // Covers every block type that has runs. The list marks added by block_writer are not part of
    // the runs, so the preview shows list items without them.
    if constexpr (requires { b.runs; }) return runs_text(b.runs);
    return {};
  }, block);
}

}  // namespace

// Only the part of the clock below one second is used, so the result lies between 1000 and
// 1000000900 and fits 32 bits: 123456789 ns gives 123457700. A clock set before 1970 gives a fixed
// seed.
std::uint32_t hwpx_id_seed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 1007;
  // The clock is read at 100 ns resolution, as the format's own writer does.
  return static_cast<std::uint32_t>(now.tv_nsec / 100 * 100) + 1000;
}

std::string hwpx_preview(std::string_view title, const std::vector<MdBlock>& blocks) {
  std::string text;
  const auto add = [&](std::string_view line) {
    // Blocks without text are skipped, so they leave no blank lines in the preview.
    if (line.empty()) return;
    if (!text.empty()) text += "\r\n";
    text += line;
  };
  add(title);
  for (const auto& block : blocks) add(block_text(block));
  return std::string(utf8::prefix_chars(text, preview_chars));
}

std::expected<PackageChanges, std::string> hwpx_changes(std::string_view title, std::string_view text,
                                                        std::uint32_t seed) {
  return hwpx_changes(title, parse_markdown(text), seed);
}

// All ids are drawn from one counter that starts at the seed, so the caller decides where the
// numbering begins. Nothing is written here: the result lists the template parts to replace.
std::expected<PackageChanges, std::string> hwpx_changes(std::string_view title, const std::vector<MdBlock>& markdown,
                                                        std::uint32_t seed) {
  auto section_template = template_entry(hwpx_template(), "Contents/section0.xml");
  if (!section_template) return std::unexpected(section_template.error());
  std::uint32_t counter = seed;
  // Everything up to and including the marker is kept, which leaves the template's first paragraph
  // open for more runs. The rest of the template's section is dropped and written anew below.
  const auto marker = section_template->find(section_marker);
  if (marker == std::string::npos) return std::unexpected(std::string("한글 서식이 이상해요 (secPr)"));

  // Pointers spare copying the blocks. They reach into the caller's vector and the local title
  // block, both of which outlive the loop.
  std::vector<const MdBlock*> blocks;
  // The title is taken as written and becomes a level 1 heading in front of the text, so it has
  // character property 7.
  const MdBlock title_block = Heading{1, Runs{{std::string(utf8::trim(title)), false}}};
  if (!utf8::trim(title).empty()) blocks.push_back(&title_block);
  for (const auto& block : markdown) blocks.push_back(&block);

  std::string section;
  section.reserve(markdown.size() * 512 + 4096);
  section.append(*section_template, 0, marker + section_marker.size());
  std::size_t next = 0;
  // The first block shares paragraph "0" with the section definition, unless it is a table.
  if (!blocks.empty() && !std::holds_alternative<Table>(*blocks.front())) {
    std::visit(block_writer{section, counter}, *blocks.front());
    next = 1;
  } else {
    // With a table first, or no blocks at all, the opening paragraph gets an empty run and the
    // table follows in a paragraph of its own.
    section += "<hp:run charPrIDRef=\"0\"><hp:t/></hp:run>";
  }
  // Closes the paragraph left open by the template's text, whichever branch ran.
  section += "</hp:p>";
  for (; next < blocks.size(); ++next) {
    // The paragraph takes its id before its content does, so a table's ids come after that of the
    // paragraph around it.
    paragraph_open(section, next_paragraph_id(counter));
    std::visit(block_writer{section, counter}, *blocks[next]);
    section += "</hp:p>";
  }
  // The template's own closing tag was cut off with its tail, so it is added back here.
  section += "</hs:sec>";

  std::string preview = hwpx_preview(title, markdown);

  auto package_document = template_entry(hwpx_template(), "Contents/content.hpf");
  if (!package_document) return std::unexpected(package_document.error());
  constexpr std::string_view empty_title = "<opf:title/>";
  // The title is filled in only where the template has the empty element in exactly this form;
  // otherwise the part goes back unchanged.
  if (const auto at = package_document->find(empty_title); at != std::string::npos)
    package_document->replace(at, empty_title.size(), "<opf:title>" + xml_escape(utf8::trim(title)) + "</opf:title>");

  PackageChanges changes;
  changes.replaced.emplace("Contents/section0.xml", std::move(section));
  changes.replaced.emplace("Preview/PrvText.txt", std::move(preview));
  changes.replaced.emplace("Contents/content.hpf", std::move(*package_document));
  // Packages of this kind carry their type in this entry, placed first and uncompressed so that a
  // reader can tell the format from the leading bytes.
  changes.stored_first = "mimetype";
  return changes;
}

}  // namespace corvane::docgen
