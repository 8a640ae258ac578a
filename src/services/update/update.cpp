#include "services/update/update.hpp"

#include <curl/curl.h>

#include <charconv>
#include <fmt/format.h>
#include <memory>
#include <mutex>

#include "base/lang.hpp"
#include "base/utf8.hpp"

namespace corvane::update {
namespace {

struct easy_closer {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct transfer {
  std::string body;
  bool answered = false;  // the status line came: later failures are failures to read the body
  bool too_big = false;
};

std::size_t on_header(char*, std::size_t size, std::size_t n, void* data) {
  static_cast<transfer*>(data)->answered = true;
  return size * n;
}

std::size_t on_body(char* bytes, std::size_t size, std::size_t n, void* data) {
  auto* t = static_cast<transfer*>(data);
  t->answered = true;
  if (t->body.size() + size * n > body_limit) {
    t->too_big = true;
    return 0;  // curl ends the transfer with a write error
  }
  t->body.append(bytes, size * n);
  return size * n;
}

struct remote {
  std::string version, url, notes, notes_en;
};

std::expected<remote, std::string> read_remote(const std::string& body) {
  auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string("JSON이 아니에요"));
  if (!value.is_object()) return std::unexpected(std::string("JSON 객체가 아니에요"));
  remote r;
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

std::uint64_t piece_value(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

}  // namespace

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
    const std::uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::expected<nlohmann::ordered_json, std::string> check_update(std::string_view own, std::string_view root,
                                                                long limit_ms) {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, easy_closer> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("HTTP 클라이언트를 만들지 못했어요"));

  const std::string address = fmt::format("{}version.json", root);
  transfer t;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  // Only the root's own scheme, and no redirects (curl follows none unless told): the answer
  // comes from the update host or not at all.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, root.starts_with("https://") ? "https" : "http");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, limit_ms);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
  const CURLcode done = curl_easy_perform(curl.get());
  if (done != CURLE_OK) {
    std::string why = t.too_big ? fmt::format("답이 {} 바이트를 넘어요", body_limit)
                      : error_text[0] ? std::string(error_text)
                                      : std::string(curl_easy_strerror(done));
    if (!t.answered) return std::unexpected(fmt::format("업데이트 확인 실패: {}", why));
    return std::unexpected(fmt::format("버전 정보를 못 읽었어요: {}", why));
  }
  auto r = read_remote(t.body);
  if (!r) return std::unexpected(fmt::format("버전 정보를 못 읽었어요: {}", r.error()));
  if (!r->url.starts_with(root)) return nullptr;
  if (!version_is_newer(r->version, own)) return nullptr;
  const bool english = ui_english.load(std::memory_order_relaxed);
  return nlohmann::ordered_json{
      {"version", r->version}, {"url", r->url}, {"notes", english && !r->notes_en.empty() ? r->notes_en : r->notes}};
}

}  // namespace corvane::update
