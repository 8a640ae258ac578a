#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Text helpers shared by the tool bodies. Linux hands names and output over as bytes; the model
// and the page need valid UTF-8.

// Bytes as UTF-8, every invalid sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view bytes);

// The longest prefix of valid UTF-8 text that is at most max_bytes long (never splits a character).
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Full Unicode lower-casing of valid UTF-8 text (including the final-sigma rule).
std::string utf8_lower(std::string_view text);

// Unicode White_Space.
bool is_unicode_space(char32_t c);
// The text with White_Space trimmed at both ends.
std::string_view utf8_trim(std::string_view text);
// The text with every White_Space character removed.
std::string utf8_remove_spaces(std::string_view text);

}  // namespace corvane
