#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pure parts of the HWP 5.0 reader: the record walk of one section and raw inflate.
namespace corvane::attach {

// The tag of the paragraph-text record.
inline constexpr uint32_t hwp_para_text_tag = 67;

// Appends the paragraphs of one decoded section: every non-blank paragraph-text record as one
// line without trailing white space. A record that runs past the end stops the walk; false
// then, or when bytes too few for a header are left over.
bool walk_hwp_records(std::string_view section, std::string& out);

// One paragraph-text record's data (16-bit little-endian units) with the inline controls
// turned into tabs, line feeds, hyphens and blanks or dropped.
std::string hwp_para_text(std::string_view data);

// Raw deflate (no zlib header) decoded to its end; nothing when the data is damaged, ends
// early, or inflates past `cap` bytes.
std::optional<std::string> inflate_raw(std::string_view data, uint64_t cap);

}  // namespace corvane::attach
