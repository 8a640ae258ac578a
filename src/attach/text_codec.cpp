/*
 * Turns UTF-16 into UTF-8 and cuts long UTF-8 text at a character count; the byte form only
 * assembles the units and leaves surrogates to the span form.
 */
#include "attach/text_codec.hpp"

#include "base/utf8.hpp"

namespace corvane::attach {
namespace {
constexpr std::string_view cut_note = "\n…(너무 길어서 여기까지만 넣었어요)";
}

void append_utf16(std::string& out, std::span<const char16_t> units) {
  // At most three bytes per unit: a pair of units gives four.
  const size_t at = out.size();
  out.resize_and_overwrite(at + units.size() * 3, [&](char* buf, size_t) {
    char* p = buf + at;
    const auto put = [&p](char32_t cp) { p += utf8::encode(cp, p); };
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      if (u < 0xD800 || u > 0xDFFF) {
        put(u);
      } else if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                 units[i + 1] <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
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

std::string truncate_text(std::string text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes are not counted, so the cut falls on the lead byte of the first character
    // past the limit and never inside one. The note comes on top of the limit.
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
