#include "attach/hwp_records.hpp"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <array>
#include <vector>

#include "attach/text_codec.hpp"
#include "base/utf8.hpp"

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

namespace {

// Appends one paragraph's text to `out`; `kept` is scratch space reused across paragraphs.
void append_para_text(std::string_view data, std::u16string& kept, std::string& out) {
  const size_t count = data.size() / 2;
  kept.clear();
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
  append_utf16(out, kept);
}

}  // namespace

std::string hwp_para_text(std::string_view data) {
  std::u16string kept;
  std::string out;
  append_para_text(data, kept, out);
  return out;
}

namespace {

// HWPTAG_BEGIN: the records' tags count from here.
constexpr uint32_t first_record_tag = 16;

// Walks the complete records at the start of `data` and gives the offset of the first record
// that does not fit (its header or data runs past the end), or data.size(). A record no writer
// makes sets `broken` and ends the walk before it.
size_t walk_complete(std::string_view data, std::string& out, std::u16string& kept,
                     hwp_record_walker::place& place, bool& broken) {
  const uint64_t end = data.size();
  uint64_t pos = 0;
  while (end - pos >= 4) {
    const uint32_t header = le32(data, pos);
    const uint32_t tag = header & 0x3FF;
    const uint32_t level = header >> 10 & 0x3FF;
    // Records nest as a tree written depth first: each one at most one level below the one
    // before it, the first at the top.
    if (tag < first_record_tag || level > (place.started ? place.level + 1 : 0)) {
      broken = true;
      break;
    }
    uint64_t size = header >> 20;
    uint64_t body = pos + 4;
    if (size == 0xFFF) {
      if (end - pos < 8) break;
      size = le32(data, pos + 4);
      body = pos + 8;
    }
    if (size > end - body) break;
    place = {true, level};
    if (tag == hwp_para_text_tag) {
      // Decoded in place at the end of the output, then trimmed or taken back.
      const size_t at = out.size();
      append_para_text(data.substr(size_t(body), size_t(size)), kept, out);
      const std::string_view text(out.data() + at, out.size() - at);
      if (utf8::is_blank(text)) {
        out.resize(at);
      } else {
        out.resize(at + utf8::trim_end(text).size());
        out += '\n';
      }
    }
    pos = body + size;
  }
  return size_t(pos);
}

}  // namespace

void hwp_record_walker::feed(std::string_view chunk) {
  if (out_.size() > enough_ || broken_) {
    pending_.clear();
    return;
  }
  std::string_view data = chunk;
  if (!pending_.empty()) {
    pending_.append(chunk);
    data = pending_;
  }
  const size_t used = walk_complete(data, out_, kept_, place_, broken_);
  if (broken_) {
    pending_.clear();
    return;
  }
  if (data.data() == pending_.data()) {
    pending_.erase(0, used);
  } else {
    pending_.assign(chunk.substr(used));
  }
}

bool walk_hwp_records(std::string_view section, std::string& out) {
  hwp_record_walker walker(out);
  walker.feed(section);
  return walker.finish();
}

struct raw_inflater::state {
  z_stream zs{};
  bool ready = false;
  bool over_cap = false;
  std::unique_ptr<char[]> buffer;  // made on first use, never cleared: inflate fills it
};

raw_inflater::raw_inflater() : state_(std::make_unique<state>()) {
  state_->ready = inflateInit2(&state_->zs, -15) == Z_OK;
}

raw_inflater::~raw_inflater() {
  if (state_->ready) inflateEnd(&state_->zs);
}

bool raw_inflater::inflate(std::string_view data, uint64_t cap,
                           const std::function<void(std::string_view)>& sink) {
  state_->over_cap = false;
  if (!state_->ready || inflateReset(&state_->zs) != Z_OK) return false;
  constexpr size_t chunk_size = 256 * 1024;  // stays in cache while the walker reads it
  if (!state_->buffer) state_->buffer = std::make_unique_for_overwrite<char[]>(chunk_size);
  char* const buffer = state_->buffer.get();
  z_stream& zs = state_->zs;
  zs.avail_in = 0;  // the reset leaves the input of the stream before
  uint64_t total = 0;
  size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      const size_t piece = std::min<size_t>(data.size() - fed, 1u << 30);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
      zs.avail_in = uInt(piece);
      fed += piece;
    }
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = uInt(chunk_size);
    rc = ::inflate(&zs, Z_NO_FLUSH);
    const size_t got = chunk_size - zs.avail_out;
    total += got;
    if (total > cap) {
      state_->over_cap = true;
      break;
    }
    if (got > 0) sink(std::string_view(buffer, got));
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == data.size()) break;  // ends early
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  return rc == Z_STREAM_END && total <= cap;
}

bool raw_inflater::over_cap() const { return state_->over_cap; }

bool inflate_raw_chunks(std::string_view data, uint64_t cap,
                        const std::function<void(std::string_view)>& sink) {
  return raw_inflater().inflate(data, cap, sink);
}

std::optional<std::string> inflate_raw(std::string_view data, uint64_t cap) {
  std::string out;
  if (!inflate_raw_chunks(data, cap, [&](std::string_view chunk) { out.append(chunk); }))
    return std::nullopt;
  return out;
}

}  // namespace corvane::attach
