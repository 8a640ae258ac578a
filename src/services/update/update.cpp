/*
 * Asks the update host for version.json and decides whether it offers something newer than the
 * running version. check_update fetches the body, read_version_file checks and compares it, and
 * read_remote pulls out the fields. There are three outcomes: an object describing the update,
 * JSON null when there is nothing to offer, or an error text for the log.
 */
#include "services/update/update.hpp"

#include <charconv>
#include <fmt/format.h>

#include "base/lang.hpp"
#include "base/utf8.hpp"
#include "services/http/http_get.hpp"

namespace corvane::update {
namespace {

struct remote {
  std::string version, url, notes, notes_en;
};

std::expected<remote, std::string> read_remote(std::string_view body) {
  // With exceptions off, bad JSON comes back as a discarded value, tested next.
  auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string("JSON이 아니에요"));
  if (!value.is_object()) return std::unexpected(std::string("JSON 객체가 아니에요"));
  remote r;
  // Returns the refusal text, or nullopt when the field is fine. An optional field that is missing
  // or null leaves its string empty; a required null is refused as not being text.
  auto text = [&](const char* key, std::string& into, bool required) -> std::optional<std::string> {
    auto it = value.find(key);
    if (it == value.end() || (!required && it->is_null())) {
      if (required) return fmt::format("\"{}\" 항목이 없어요", key);
      return std::nullopt;
    }
    if (!it->is_string()) return fmt::format("\"{}\" 항목이 글이 아니에요", key);
    into = it->get<std::string>();
    return std::nullopt;
  };
  for (auto [key, into, required] : {std::tuple{"version", &r.version, true}, std::tuple{"url", &r.url, true},
                                     std::tuple{"notes", &r.notes, false}, std::tuple{"notes_en", &r.notes_en, false}})
    if (auto refused = text(key, *into, required)) return std::unexpected(*refused);
  return r;
}

// Reads one dotted piece and gives 0 for whatever is not wholly a number that fits: "+5" is 5,
// while "3-beta", an empty piece and an overflowing one are 0.
std::uint64_t piece_value(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

}  // namespace

// Yields at least one part: " v1.2.3" gives 1, 2, 3, "1..2" gives 1, 0, 2, and an empty string
// gives 0.
std::vector<std::uint64_t> version_parts(std::string_view version) {
  std::string_view v = utf8::trim(version);
  while (v.starts_with('v')) v.remove_prefix(1);
  std::vector<std::uint64_t> parts;
  for (;;) {
    auto dot = v.find('.');
    parts.push_back(piece_value(v.substr(0, dot)));
    if (dot == std::string_view::npos) return parts;
    v.remove_prefix(dot + 1);
  }
}

bool version_is_newer(std::string_view a, std::string_view b) {
  auto pa = version_parts(a), pb = version_parts(b);
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    // The shorter version is padded with zeros, so "1.2" equals "1.2.0". Parts compare as numbers,
    // so "1.10" is newer than "1.9".
    const std::uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::expected<nlohmann::ordered_json, std::string> check_update(std::string_view own, std::string_view root,
                                                                long limit_ms) {
  // No redirects: the answer comes from the update host or not at all. No User-Agent either.
  const http::get_options options{.timeout = std::chrono::milliseconds(limit_ms),
                                  .max_body = body_limit,
                                  .follow_redirects = false};
  // The file name is appended directly, so root has to end in a slash.
  auto reply = http::get(fmt::format("{}version.json", root), options);
  if (!reply) {
    // The page logs a failed check as "업데이트 확인 실패: " and this text: a request that got no
    // answer says only what the client saw, so the log does not name the failure twice.
    if (!reply.error().answered) return std::unexpected(reply.error().text);
    return std::unexpected(fmt::format("버전 정보를 못 읽었어요: {}", reply.error().text));
  }
  if (reply->body_too_large)
    return std::unexpected(fmt::format("버전 정보를 못 읽었어요: 답이 {} 바이트를 넘어요", body_limit));
  return read_version_file(reply->body, own, root);
}

std::expected<nlohmann::ordered_json, std::string> read_version_file(std::string_view body, std::string_view own,
                                                                     std::string_view root) {
  auto r = read_remote(body);
  if (!r) return std::unexpected(fmt::format("버전 정보를 못 읽었어요: {}", r.error()));
  // A download address that does not begin with root is answered with null, just like an
  // up-to-date version.
  if (!r->url.starts_with(root)) return nullptr;
  if (!version_is_newer(r->version, own)) return nullptr;
  const bool english = ui_english.load(std::memory_order_relaxed);
  // English notes need both the English UI and a non-empty text; otherwise notes is sent, which
  // may itself be empty.
  return nlohmann::ordered_json{
      {"version", r->version}, {"url", r->url}, {"notes", english && !r->notes_en.empty() ? r->notes_en : r->notes}};
}

}  // namespace corvane::update
