#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What only the attachment readers need on top of base/utf8.hpp: UTF-16 from HWP records and
// marked plain-text files, and the cut of an attached text. Every output is valid UTF-8, so the
// JSON writer never meets a byte it would have to replace.
namespace corvane::attach {

// UTF-16 little-endian code units; an unpaired surrogate becomes U+FFFD.
void append_utf16(std::string& out, std::span<const char16_t> units);
// Bytes taken as 16-bit little-endian units; an odd last byte is ignored.
std::string utf16le_lossy(std::string_view bytes);

// Cuts a text to 60,000 characters (scalar values) with a note on its own line.
inline constexpr size_t text_char_limit = 60'000;
std::string truncate_text(std::string text);

}  // namespace corvane::attach
