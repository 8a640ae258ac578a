#include "base/utf8_text.hpp"

#include "base/utf8.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <vector>

namespace corvane {
namespace {

using utf8::append_utf8;

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> cps;
  cps.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) cps.push_back(utf8::next_scalar(text, i));
  return cps;
}

// glibc's C.UTF-8 carries the whole Unicode case table whatever locale the process runs in.
locale_t utf8_ctype() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

bool is_cased_letter(char32_t c) {
  locale_t l = utf8_ctype();
  return towlower_l(static_cast<wint_t>(c), l) != static_cast<wint_t>(c) ||
         towupper_l(static_cast<wint_t>(c), l) != static_cast<wint_t>(c);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) { return utf8::lossy(bytes); }

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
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
    if (c == 0x130) {  // capital I with dot above keeps its dot as a combining mark
      out += 'i';
      append_utf8(out, 0x307);
    } else if (c == 0x3A3) {  // capital sigma ends a word as the final form
      bool after_letter = i > 0 && is_cased_letter(cps[i - 1]);
      bool before_letter = i + 1 < cps.size() && is_cased_letter(cps[i + 1]);
      append_utf8(out, after_letter && !before_letter ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)));
    }
  }
  return out;
}

bool is_unicode_space(char32_t c) { return utf8::is_white_space(c); }

std::string_view utf8_trim(std::string_view text) { return utf8::trim(text); }

std::string utf8_remove_spaces(std::string_view text) { return utf8::remove_spaces(text); }

}  // namespace corvane
