#include "attach/hwp_records.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "attach/text_codec.hpp"

namespace corvane::attach {
namespace {

uint32_t le32(std::string_view s, uint64_t at) {
  const auto b = [&](uint64_t k) { return uint32_t(static_cast<uint8_t>(s[size_t(at + k)])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// What a control code below 32 does: the unit it leaves (0 for nothing) and how many units it
// takes. Extended and inline controls span eight units, the code itself included.
struct control {
  char16_t output;
  uint8_t units;
};
constexpr std::array<control, 32> control_table = [] {
  std::array<control, 32> t{};
  for (int c = 0; c < 32; ++c) {
    const bool wide = (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 23);
    t[c] = {0, uint8_t(wide ? 8 : 1)};
  }
  t[9].output = u'\t';
  t[10].output = u'\n';
  t[24].output = u'-';
  t[30].output = u' ';
  t[31].output = u' ';
  return t;
}();

}  // namespace

std::string hwp_para_text(std::string_view data) {
  const size_t count = data.size() / 2;
  std::u16string kept;
  kept.reserve(count);
  for (size_t i = 0; i < count;) {
    const char16_t unit =
        char16_t(uint8_t(data[2 * i]) | uint16_t(uint8_t(data[2 * i + 1])) << 8);
    if (unit >= 32) {
      kept += unit;
      ++i;
      continue;
    }
    const control c = control_table[unit];
    if (c.output) kept += c.output;
    i += c.units;
  }
  std::string out;
  out.reserve(kept.size() * 3);
  append_utf16(out, kept);
  return out;
}

bool walk_hwp_records(std::string_view section, std::string& out) {
  const uint64_t end = section.size();
  uint64_t pos = 0;
  while (end - pos >= 4) {
    const uint32_t header = le32(section, pos);
    const uint32_t tag = header & 0x3FF;
    uint64_t size = header >> 20;
    uint64_t data = pos + 4;
    if (size == 0xFFF) {
      if (end - pos < 8) return false;
      size = le32(section, pos + 4);
      data = pos + 8;
    }
    if (size > end - data) return false;  // runs past the stream: keep what came before
    if (tag == hwp_para_text_tag) {
      const std::string text = hwp_para_text(section.substr(size_t(data), size_t(size)));
      if (!is_blank(text)) {
        out.append(trim_end_space(text));
        out += '\n';
      }
    }
    pos = data + size;
  }
  return pos == end;
}

std::optional<std::string> inflate_raw(std::string_view data, uint64_t cap) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
  std::string out;
  out.resize(size_t(std::min<uint64_t>(std::max<uint64_t>(uint64_t(data.size()) * 4, 1 << 16),
                                       cap + 1)));
  size_t got = 0;
  size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (got == out.size()) {
      if (got > cap) break;
      out.resize(size_t(std::min<uint64_t>(uint64_t(got) * 2, cap + 1)));
    }
    if (zs.avail_in == 0) {
      const size_t chunk = std::min<size_t>(data.size() - fed, 1u << 30);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
      zs.avail_in = uInt(chunk);
      fed += chunk;
    }
    const size_t room = std::min<size_t>(out.size() - got, 1u << 30);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + got);
    zs.avail_out = uInt(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    got += room - zs.avail_out;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == data.size()) break;  // ends early
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || got > cap) return std::nullopt;
  out.resize(got);
  return out;
}

}  // namespace corvane::attach
