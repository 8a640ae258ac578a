#include "base/utf8.hpp"

#include <locale.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <vector>

namespace corvane::utf8 {

Scalar decode(std::string_view s) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = b(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need;
  char32_t cp;
  // Narrowing the second byte's range rules out overlongs, surrogates and values past U+10FFFF
  // before they are built, which is what makes the invalid subpart maximal.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (k >= s.size()) return {0xFFFD, k, false};
    const std::uint8_t c = b(k);
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return {0xFFFD, k, false};
    cp = cp << 6 | (c & 0x3F);
  }
  return {cp, need, true};
}

bool is_valid(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    // Markup and source text are mostly ASCII: skip it eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    // The rules of decode() without building the scalar, which validating Korean text would
    // otherwise spend most of its time on: the second byte's range rules out overlongs,
    // surrogates and values past U+10FFFF.
    std::ptrdiff_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 3;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 4;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p < need || p[1] < lo || p[1] > hi) return false;
    for (std::ptrdiff_t k = 2; k < need; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += need;
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0, run = 0;  // run: start of the pending valid stretch, copied in one piece
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Scalar sc = decode(bytes.substr(i));
    if (!sc.valid) {
      out.append(bytes.substr(run, i - run));
      out.append(replacement);
      run = i + sc.size;
    }
    i += sc.size;
  }
  out.append(bytes.substr(run));
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, encode(cp, buf));
}

namespace {

// Bytes of the White_Space character at the front of `s`, or 0.
std::size_t front_space(std::string_view s) {
  const Scalar sc = decode(s);
  return sc.valid && is_white_space(sc.cp) ? sc.size : 0;
}

}  // namespace

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const std::string_view last = text.substr(start);
    if (front_space(last) != last.size()) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  while (!text.empty()) {
    const std::size_t n = front_space(text);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  return text;
}

std::string remove_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Scalar sc = decode(text.substr(i));
    if (!(sc.valid && is_white_space(sc.cp))) out.append(text.substr(i, sc.size));
    i += sc.size;
  }
  return out;
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  bool pending = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (is_white_space(next_scalar(text, i))) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) next_scalar(text, i);
  return n;
}

std::string_view prefix_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) next_scalar(text, i);
  return text.substr(0, i);
}

std::string_view prefix_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string shorten_line(std::string_view text, std::size_t n) {
  std::string line = collapse_spaces(text);
  if (char_count(line) <= n) return line;
  std::string out(prefix_chars(line, n));
  out += "…";
  return out;
}

namespace {

// glibc's C.UTF-8 carries the whole Unicode case table whatever locale the process runs in.
locale_t case_table() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

bool is_cased_letter(char32_t c, locale_t l) {
  return towlower_l(static_cast<wint_t>(c), l) != static_cast<wint_t>(c) ||
         towupper_l(static_cast<wint_t>(c), l) != static_cast<wint_t>(c);
}

}  // namespace

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Plain ASCII is by far the common case for file names, keys and titles.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; })) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
  }
  std::vector<char32_t> cps;
  cps.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) cps.push_back(next_scalar(text, i));
  const locale_t l = case_table();
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == 0x130) {
      out += 'i';
      append_utf8(out, 0x307);
    } else if (c == 0x3A3) {
      const bool after_letter = i > 0 && is_cased_letter(cps[i - 1], l);
      const bool before_letter = i + 1 < cps.size() && is_cased_letter(cps[i + 1], l);
      append_utf8(out, after_letter && !before_letter ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)));
    }
  }
  return out;
}

}  // namespace corvane::utf8
