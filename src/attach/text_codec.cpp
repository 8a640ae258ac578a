#include "attach/text_codec.hpp"

#include <cstring>

namespace corvane::attach {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr std::string_view cut_note = "\n…(너무 길어서 여기까지만 넣었어요)";

// Length of the valid UTF-8 sequence at bytes[i], or 0 with `bad` = bytes of the maximal
// invalid subpart to replace by one U+FFFD.
size_t utf8_sequence(std::string_view bytes, size_t i, size_t& bad) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = b(i);
  bad = 1;
  if (lead < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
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
    return 0;
  }
  for (size_t k = 1; k < need; ++k) {
    if (i + k >= bytes.size()) return bad = k, 0;
    const uint8_t c = b(i + k);
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return bad = k, 0;
  }
  return need;
}

// Decodes the scalar at text[i] of valid UTF-8 and advances i.
char32_t next_scalar(std::string_view text, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = b(i);
  if (lead < 0x80) return ++i, lead;
  if (lead < 0xE0) return i += 2, char32_t(lead & 0x1F) << 6 | (b(i - 1) & 0x3F);
  if (lead < 0xF0) {
    i += 3;
    return char32_t(lead & 0x0F) << 12 | char32_t(b(i - 2) & 0x3F) << 6 | (b(i - 1) & 0x3F);
  }
  i += 4;
  return char32_t(lead & 0x07) << 18 | char32_t(b(i - 3) & 0x3F) << 12 |
         char32_t(b(i - 2) & 0x3F) << 6 | (b(i - 1) & 0x3F);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0, run = 0;  // run: start of the pending valid stretch, copied in one piece
  while (i < bytes.size()) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad;
    if (size_t n = utf8_sequence(bytes, i, bad)) {
      i += n;
      continue;
    }
    out.append(bytes.substr(run, i - run));
    out.append(replacement);
    i += bad;
    run = i;
  }
  out.append(bytes.substr(run));
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // Markup is mostly ASCII: skip it eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad;
    const size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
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

void append_utf16(std::string& out, std::span<const char16_t> units) {
  // At most three bytes per unit: a pair of units gives four.
  const size_t at = out.size();
  out.resize_and_overwrite(at + units.size() * 3, [&](char* buf, size_t) {
    char* p = buf + at;
    const auto put = [&p](char32_t cp) {
      if (cp < 0x80) {
        *p++ = char(cp);
      } else if (cp < 0x800) {
        *p++ = char(0xC0 | (cp >> 6));
        *p++ = char(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        *p++ = char(0xE0 | (cp >> 12));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
      } else {
        *p++ = char(0xF0 | (cp >> 18));
        *p++ = char(0x80 | ((cp >> 12) & 0x3F));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
      }
    };
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      if (u < 0xD800 || u > 0xDFFF) {
        put(u);
      } else if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                 units[i + 1] <= 0xDFFF) {
        put(0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
        ++i;
      } else {
        put(0xFFFD);
      }
    }
    return size_t(p - buf);
  });
}

std::string utf16le_lossy(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  std::string out;
  out.reserve(units.size() * 3 / 2);
  append_utf16(out, units);
  return out;
}

std::string_view trim_end_space(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    if (!is_white_space(next_scalar(text, i))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_space(std::string_view text) {
  text = trim_end_space(text);
  size_t i = 0;
  while (i < text.size()) {
    size_t next = i;
    if (!is_white_space(next_scalar(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string truncate_text(std::string text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) continue;
    if (++chars > text_char_limit) {
      text.resize(i);
      text.append(cut_note);
      break;
    }
  }
  return text;
}

}  // namespace corvane::attach
