#pragma once
// Unicode helpers over UTF-8 texts, header-only so the control tools can use them without
// linking the agent area (the primitives come from the base). Characters are Unicode scalar
// values throughout.
#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"

namespace corvane::text {

using utf8::append_utf8;
using utf8::next_scalar;
inline bool is_valid_utf8(std::string_view s) { return utf8::is_valid(s); }
inline bool is_space(char32_t c) { return utf8::is_white_space(c); }

inline std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next_scalar(s, i);
  return n;
}

// The first n characters, cut on a character boundary.
inline std::string_view prefix_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) next_scalar(s, i);
  return s.substr(0, i);
}

// Runs of white space become one blank, the ends are trimmed.
inline std::string collapse_spaces(std::string_view s) {
  std::string out;
  bool pending = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    char32_t c = next_scalar(s, i);
    if (is_space(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out.append(s.substr(start, i - start));
  }
  return out;
}

// Collapses white space, then keeps at most n characters, marking a cut with "…".
inline std::string shorten_line(std::string_view s, std::size_t n) {
  std::string line = collapse_spaces(s);
  if (char_count(line) <= n) return line;
  std::string out(prefix_chars(line, n));
  out += "…";
  return out;
}

// Lower-casing by the C library's Unicode tables, independent of the process locale.
inline std::string to_lower(std::string_view s) {
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    char32_t c = next_scalar(s, i);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (utf8 != nullptr) {
      append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)));
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

inline std::string remove_spaces(std::string_view s) { return utf8::remove_spaces(s); }

}  // namespace corvane::text
