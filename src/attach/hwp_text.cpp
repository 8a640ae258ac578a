#include "attach/hwp_text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attach/cfb.hpp"
#include "attach/file_read.hpp"
#include "attach/hwp_records.hpp"
#include "attach/text_codec.hpp"
#include "base/utf8.hpp"

namespace corvane::attach {
namespace {

constexpr std::string_view not_cfb = "한글 파일 모양이 아니에요";
constexpr std::string_view no_header = "한글 파일 머리를 못 읽었어요";
constexpr std::string_view not_hwp5 = "한글 5.0 파일이 아니에요 (아주 옛날 한글은 못 읽어요)";
constexpr std::string_view locked = "암호가 걸린 한글 파일이라 못 읽어요";
constexpr std::string_view no_text = "안에서 글을 찾지 못했어요";
constexpr std::string_view distribution_note = "…(배포용 문서라 앞부분 미리보기만 읽었어요)";
// An ordinary document falls back on its preview only when its body is damaged or holds no
// paragraph text; the note says which, never that it is a distribution document.
constexpr std::string_view damaged_note = "…(본문이 손상되어 앞부분 미리보기만 읽었어요)";
constexpr std::string_view empty_body_note = "…(본문에서 글을 찾지 못해 앞부분 미리보기만 읽었어요)";
constexpr std::string_view too_large_note = "…(본문이 압축을 풀면 너무 커서 앞부분 미리보기만 읽었어요)";
constexpr std::string_view too_large = "본문이 압축을 풀면 너무 커서 읽지 못했어요";

constexpr std::string_view signature = "HWP Document File";
constexpr uint8_t flag_compressed = 1, flag_password = 2, flag_distribution = 4;

// A whole stream by absolute path, or nothing when it is missing or cannot be read.
std::optional<std::string> read_stream(const compound_file& file,
                                       std::initializer_list<std::string_view> path) {
  const auto at = file.find(path);
  if (!at) return std::nullopt;
  return file.read(*at);
}

constexpr uint32_t no_place = UINT32_MAX;

// The entry of each section "Section{n}" by its number n. Listed once, by parsing the names: a
// body may hold tens of thousands of sections. The body ends at the first number missing, so
// numbers past the count of entries can never be read.
std::vector<uint32_t> section_places(const compound_file& file, uint32_t body) {
  std::vector<uint32_t> places;
  std::vector<std::pair<uint32_t, uint32_t>> found;  // number, entry
  file.for_each_child(body, [&](std::string_view name, uint32_t entry) {
    constexpr std::string_view prefix = "Section";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0') return;  // the names are written without leading zeros
    uint64_t n = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return;
      n = n * 10 + uint64_t(c - '0');
      if (n >= UINT32_MAX) return;
    }
    found.emplace_back(uint32_t(n), entry);
  });
  places.assign(found.size(), no_place);
  for (const auto& [n, entry] : found)
    if (n < places.size() && places[n] == no_place) places[n] = entry;
  return places;
}

struct body_read {
  bool whole = true;       // no section was damaged
  bool too_large = false;  // a section was left out for inflating past the cap
  bool text = false;       // a section gave text
};

// Appends the body's paragraphs, and a note where a section was left out for its size or where
// a damaged one stops: read as far as its records make sense, the rest said to be missing, so
// that the model never takes a cut document for a short one. Hangul numbers its sections from 1.
body_read read_body(const compound_file& file, bool compressed, inflate_caps caps, std::string& out) {
  body_read read;
  const auto body = file.find({"BodyText"});
  if (!body || !file.is_storage(*body)) return read;
  const auto places = section_places(file, *body);
  raw_inflater inflater;
  uint64_t budget = caps.total;
  const auto damaged_at = [&](uint32_t n, size_t mark) {
    read.whole = false;
    const bool some = !utf8::is_blank(std::string_view(out).substr(mark));
    read.text = read.text || some;
    out += fmt::format("…(구역 {}: 파일이 손상돼서 {}읽지 못했어요)\n", n + 1, some ? "뒷부분은 " : "");
  };
  for (uint32_t n = 0; n < places.size() && places[n] != no_place; ++n) {
    const auto raw = file.read(places[n]);
    if (!raw) {
      damaged_at(n, out.size());
      if (out.size() > package_output_stop) break;
      continue;
    }
    const size_t mark = out.size();
    if (!compressed) {
      if (!walk_hwp_records(*raw, out)) {
        damaged_at(n, mark);
        if (out.size() > package_output_stop) break;
        continue;
      }
    } else {
      if (budget == 0) {
        read.too_large = true;
        out += fmt::format("…(구역 {}부터: 압축을 풀면 너무 커서 읽지 않았어요)\n", n + 1);
        break;
      }
      // Inflated and walked piece by piece. Text past the output stop is cut by every caller
      // (to 60,000 characters, fewer than 240,000 bytes), so the walker stops taking it.
      hwp_record_walker walker(out, package_output_stop);
      uint64_t produced = 0;
      const bool decoded = inflater.inflate(
          *raw, std::min(caps.entry, budget), [&](std::string_view chunk) {
            produced += chunk.size();
            walker.feed(chunk);
          });
      budget -= std::min(produced, budget);
      if (!decoded) {
        // A section that passes the cap after the text passed its stop was read as far as
        // any text is taken; before that it is left out, and the text says so where it was.
        if (inflater.over_cap() && out.size() > package_output_stop) {
          read.text = true;
          break;
        }
        if (inflater.over_cap()) {
          out.resize(mark);
          read.too_large = true;
          out += fmt::format("…(구역 {}: 압축을 풀면 너무 커서 읽지 않았어요)\n", n + 1);
        } else {
          // Damaged or cut short: what inflated before the damage is the document's own.
          damaged_at(n, mark);
          if (out.size() > package_output_stop) break;
        }
        continue;
      }
      if (!walker.finish()) {
        damaged_at(n, mark);
        if (out.size() > package_output_stop) break;
        continue;
      }
    }
    if (!utf8::is_blank(std::string_view(out).substr(mark))) read.text = true;
    if (out.size() > package_output_stop) break;
  }
  return read;
}

}  // namespace

std::expected<std::string, std::string> hwp_text_from(std::string_view bytes, inflate_caps caps) {
  const auto file = compound_file::open(bytes);
  if (!file) return std::unexpected(std::string(not_cfb));

  const auto header = read_stream(*file, {"FileHeader"});
  if (!header) return std::unexpected(std::string(no_header));
  if (header->size() < 40 || !header->starts_with(signature))
    return std::unexpected(std::string(not_hwp5));
  const auto flags = static_cast<uint8_t>((*header)[36]);
  if (flags & flag_password) return std::unexpected(std::string(locked));
  const bool distribution = flags & flag_distribution;

  std::string out;
  body_read body;
  if (!distribution) body = read_body(*file, flags & flag_compressed, caps, out);

  if (!body.text) {
    if (auto preview = read_stream(*file, {"PrvText"})) {
      out = utf16le_lossy(*preview);
      if (!utf8::is_blank(out)) {
        out += '\n';
        out.append(distribution      ? distribution_note
                   : body.too_large  ? too_large_note
                   : body.whole      ? empty_body_note
                                     : damaged_note);
      }
    } else {
      out.clear();
    }
  }
  if (utf8::is_blank(out)) return std::unexpected(std::string(body.too_large ? too_large : no_text));
  return out;
}

std::expected<std::string, std::string> hwp_text(std::string_view path) {
  auto bytes = read_whole(path, package_limit);
  if (!bytes) return std::unexpected(bytes.error());
  return hwp_text_from(*bytes);
}

}  // namespace corvane::attach
