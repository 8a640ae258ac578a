#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 and text module of the program. Linux hands names and output over as bytes; the
// model, the page and the JSON writer need valid UTF-8. Invalid input is replaced, never rejected
// halfway: one U+FFFD per maximal invalid subpart, the rule browsers and the Unicode standard
// recommend, so every area counts replacements alike. Characters are Unicode scalar values.
namespace corvane::utf8 {

inline constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct Scalar {
  char32_t cp;        // U+FFFD when the sequence is invalid
  std::size_t size;   // bytes taken: the whole sequence, or the maximal invalid subpart (>= 1)
  bool valid;
};

// The sequence at the front of `s`, which must not be empty.
Scalar decode(std::string_view s);

// Decodes the scalar at s[i] and advances i past it (or past the invalid subpart).
inline char32_t next_scalar(std::string_view s, std::size_t& i) {
  const Scalar sc = decode(s.substr(i));
  i += sc.size;
  return sc.cp;
}

// Strict: no overlongs, no surrogates, nothing above U+10FFFF, no cut sequence.
bool is_valid(std::string_view s);
// Valid sequences kept byte for byte, each maximal invalid subpart as U+FFFD.
std::string lossy(std::string_view bytes);

// `cp` must be a scalar value. encode writes its 1 to 4 bytes at `out` and returns how many, for
// writers that fill a buffer sized ahead; inline because they call it once per character.
inline std::size_t encode(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp);

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// White_Space trimmed at the ends; only valid sequences count as white space, so invalid bytes
// stop the trim instead of being read past.
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);
inline bool is_blank(std::string_view text) { return trim(text).empty(); }
// Every White_Space character dropped, all other bytes (invalid ones too) kept as they are.
std::string remove_spaces(std::string_view text);
// Runs of White_Space become one blank, the ends are trimmed.
std::string collapse_spaces(std::string_view text);

std::size_t char_count(std::string_view text);
// The first n characters.
std::string_view prefix_chars(std::string_view text, std::size_t n);
// The longest prefix of at most max_bytes bytes that does not split a character.
std::string_view prefix_bytes(std::string_view text, std::size_t max_bytes);
// Collapses white space, then keeps at most n characters, marking a cut with "…".
std::string shorten_line(std::string_view text, std::size_t n);

// Full Unicode lower-casing from the C library's tables, whatever the process locale, with the
// two context rules the per-character tables miss: capital sigma ending a word becomes final
// sigma, and capital I with dot above keeps its dot as U+0307. Invalid bytes come out as U+FFFD.
std::string to_lower(std::string_view text);
// The value of a hexadecimal digit, either case; -1 for any other character.
int hex_value(char c);
// A-Z to a-z and every other byte as it is: for names and keys that are matched in ASCII.
std::string ascii_lower(std::string_view text);

}  // namespace corvane::utf8
