#pragma once
// The three template writers: each turns a request into the entries of its stored package that
// change (and, for PowerPoint, the entries it adds). Nothing here touches the file system.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docgen/markdown.hpp"
#include "docgen/package.hpp"

namespace corvane::docgen {

struct Slide {
  std::string title;
  std::vector<std::string> bullets;
  std::optional<std::string> subtitle;  // present only when it holds more than white space
};

inline constexpr std::size_t max_slides = 60;

// The left and right margin of the cells of a table column too narrow for its style's margins,
// in the unit of both widths; 0 keeps the style's. Once the style's margins fill a quarter of
// the column they soon leave no room for text (Word's 108 twips and Hangul's 510 HWPUNIT both
// from 21 columns across an A4 page on): such a column gets margins of an eighth of its width.
inline std::uint32_t narrow_cell_margin(std::uint32_t column_width, std::uint32_t style_margin) {
  return column_width >= 4 * style_margin ? 0 : column_width / 8;
}

// Word: "word/document.xml" from the title and the Markdown, "docProps/core.xml" with the title.
std::expected<PackageChanges, std::string> docx_changes(std::string_view title, std::string_view text);
// The same from blocks already parsed.
std::expected<PackageChanges, std::string> docx_changes(std::string_view title, const std::vector<MdBlock>& blocks);

// HWPX: the body section, the plain-text preview and the package document with the title.
// `seed` starts the paragraph id counter (see hwpx_id_seed).
std::expected<PackageChanges, std::string> hwpx_changes(std::string_view title, std::string_view text,
                                                        std::uint32_t seed);
std::expected<PackageChanges, std::string> hwpx_changes(std::string_view title, const std::vector<MdBlock>& blocks,
                                                        std::uint32_t seed);
// The clock's nanoseconds within the current second, in 100 ns steps, plus 1000.
std::uint32_t hwpx_id_seed();
// The paragraph id counter: every use advances it first, wrapping within 31 bits.
inline std::uint32_t next_paragraph_id(std::uint32_t& counter) {
  counter = (counter + 1) & 0x7FFFFFFFu;
  return counter;
}
// The lines of the plain-text preview, joined with CR LF and cut to 1000 characters.
std::string hwpx_preview(std::string_view title, const std::vector<MdBlock>& blocks);

// PowerPoint: one slide part and its relationships per slide, registered in the presentation,
// its relationships and the content types; the core properties carry the title.
std::expected<PackageChanges, std::string> pptx_changes(const std::vector<Slide>& slides, std::string_view title);

}  // namespace corvane::docgen
