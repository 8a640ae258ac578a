/*
 * Decodes UTF-8 by hand and builds text helpers on that: repairing, cutting, lower-casing,
 * trimming and removing spaces. Decoding runs through one strict scanner, and the helpers differ
 * in what they do with invalid bytes. Repair and non-ASCII lower-casing turn them into U+FFFD,
 * while trimming and space removal leave them as they are. The case mapping shares one locale
 * object, created on first use.
 */
#include "agent/utf8_text.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <vector>

namespace corvane {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Scans the UTF-8 sequence at the front of `s` (not empty). Returns its length when it is valid
// (the code point in `out`), else 0 with `invalid` set to the length of the maximal invalid
// subpart (at least 1), which becomes one U+FFFD.
std::size_t scan_sequence(std::string_view s, char32_t& out, std::size_t& invalid) {
  // Plain char may be signed, so bytes from 0x80 up would compare as negative without the cast.
  unsigned char c = static_cast<unsigned char>(s[0]);
  invalid = 1;
  if (c < 0x80) { out = c; return 1; }
  std::size_t n;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes. Both fall
  // through to the final return with `invalid` still 1.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3; cp = c & 0x0F;
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
    // surrogate.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4; cp = c & 0x07;
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
    // U+10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else return 0;
  std::size_t i = 1;
  for (; i < n && i < s.size(); ++i) {
    unsigned char t = static_cast<unsigned char>(s[i]);
    if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Covers a wrong byte and a cut-off end alike. E2 82 41 stops at i = 2, so two bytes are invalid
  // and 41 is scanned afresh.
  if (i < n) { invalid = i; return 0; }
  out = cp;
  return n;
}

// On a return of 0, `out` is not written, so callers test the length first.
std::size_t valid_sequence(std::string_view s, char32_t& out) {
  std::size_t invalid;
  return scan_sequence(s, out, invalid);
}

// One step over `s`: the code point (U+FFFD for an invalid subpart) and how many bytes it took.
std::size_t next_char(std::string_view s, char32_t& out) {
  std::size_t invalid;
  std::size_t n = scan_sequence(s, out, invalid);
  if (n > 0) return n;
  out = 0xFFFD;
  return invalid;
}

// Expects a valid code point and checks nothing. 0x3C2 gives CF 82.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> cps;
  // Each step takes at least one byte, so the byte count is an upper bound.
  cps.reserve(text.size());
  while (!text.empty()) {
    char32_t cp;
    std::size_t n = next_char(text, cp);
    cps.push_back(cp);
    text.remove_prefix(n);
  }
  return cps;
}

// glibc's C.UTF-8 carries the whole Unicode case table whatever locale the process runs in.
locale_t utf8_ctype() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Without C.UTF-8 the plain "C" locale still maps ASCII, and other letters stay unchanged.
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

// A letter counts only if it has a different upper or lower form, so Hangul syllables and digits
// do not.
bool is_cased_letter(char32_t c) {
  locale_t l = utf8_ctype();
  return towlower_l(static_cast<wint_t>(c), l) != static_cast<wint_t>(c) ||
         towupper_l(static_cast<wint_t>(c), l) != static_cast<wint_t>(c);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t cp;
    std::size_t invalid;
    std::size_t n = scan_sequence(bytes, cp, invalid);
    if (n > 0) {
      out.append(bytes.substr(0, n));
    } else {
      n = invalid;
      out.append(replacement);
    }
    bytes.remove_prefix(n);
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The text is longer than `max_bytes` here, so text[end] is in range. Stepping back to a
  // non-continuation byte keeps a character whole: a three-byte syllable cut at 2 gives an empty
  // result.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string utf8_lower(std::string_view text) {
  // Plain ASCII is by far the common case for file names.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  out.reserve(text.size());
  if (ascii) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
  }
  auto cps = decode(text);
  locale_t l = utf8_ctype();
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    // towlower_l returns a single code point, so this two-code-point result has to be written by
    // hand.
    if (c == 0x130) {  // capital I with dot above keeps its dot as a combining mark
      out += 'i';
      append_utf8(out, 0x307);
    } else if (c == 0x3A3) {  // capital sigma ends a word as the final form
      // Only the direct neighbours in the undecorated input decide: the last sigma of a Greek word
      // becomes U+03C2, a lone one U+03C3.
      bool after_letter = i > 0 && is_cased_letter(cps[i - 1]);
      bool before_letter = i + 1 < cps.size() && is_cased_letter(cps[i + 1]);
      append_utf8(out, after_letter && !before_letter ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)));
    }
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result is a view into the caller's bytes and lives no longer than they do.
std::string_view utf8_trim(std::string_view text) {
  auto front_space = [](std::string_view s) -> std::size_t {
    char32_t cp;
    std::size_t n = valid_sequence(s, cp);
    return n > 0 && is_unicode_space(cp) ? n : 0;
  };
  while (!text.empty()) {
    std::size_t n = front_space(text);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string_view last = text.substr(start);
    // The space must fill the whole tail. A blank followed by a stray 80 has length 1 of 2, so
    // trimming stops there.
    if (front_space(last) != last.size()) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::string utf8_remove_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp;
    std::size_t n = valid_sequence(text, cp);
    // An invalid byte is copied through singly, and scanning resumes right after it.
    if (n == 0) n = 1;
    else if (is_unicode_space(cp)) { text.remove_prefix(n); continue; }
    out.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace corvane
