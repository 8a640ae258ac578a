#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

// Text decoding shared by the plain-text, package and HWP readers. Every output is valid UTF-8,
// so the JSON writer never meets a byte it would have to replace.
namespace corvane::attach {

// UTF-8 with each maximal invalid subpart replaced by U+FFFD (the usual "lossy" rule).
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// UTF-16 little-endian code units; an unpaired surrogate becomes U+FFFD.
void append_utf16(std::string& out, std::span<const char16_t> units);
// Bytes taken as 16-bit little-endian units; an odd last byte is ignored.
std::string utf16le_lossy(std::string_view bytes);

using utf8::append_utf8;

// Unicode White_Space, on valid UTF-8 text.
std::string_view trim_end_space(std::string_view text);
std::string_view trim_space(std::string_view text);
inline bool is_blank(std::string_view text) { return trim_space(text).empty(); }

// Cuts a text to 60,000 characters (scalar values) with a note on its own line.
inline constexpr size_t text_char_limit = 60'000;
std::string truncate_text(std::string text);

}  // namespace corvane::attach
