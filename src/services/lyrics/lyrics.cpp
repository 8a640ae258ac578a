#include "services/lyrics/lyrics.hpp"

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "base/version.hpp"

namespace corvane::lyrics {
namespace {

using nlohmann::json;

bool ok_status(const http::response& r) { return r.status >= 200 && r.status <= 299 && !r.body_too_large; }

void add_pair(std::string& query, std::string_view key, std::string_view value) {
  query += query.empty() ? '?' : '&';
  query += key;
  query += '=';
  query += http::form_encode(value);
}

// A hit's "syncedLyrics": absent or null gives nothing; any other type makes the hit unreadable.
std::expected<std::optional<std::string>, bool> synced_of(const json& hit) {
  if (!hit.is_object()) return std::unexpected(false);
  auto it = hit.find("syncedLyrics");
  if (it == hit.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(false);
  return std::optional<std::string>{it->get<std::string>()};
}

std::string cache_key(const track& t) { return t.artist + '\x01' + t.title; }

}  // namespace

std::string exact_path(const track& t) {
  std::string query;
  add_pair(query, "track_name", t.title);
  add_pair(query, "artist_name", t.artist);
  if (!t.album.empty()) add_pair(query, "album_name", t.album);
  if (t.dur_ms > 0) add_pair(query, "duration", std::to_string(t.dur_ms / 1000));
  return "/api/get" + query;
}

std::string search_path(const track& t) {
  std::string query;
  add_pair(query, "track_name", t.title);
  add_pair(query, "artist_name", t.artist);
  return "/api/search" + query;
}

std::optional<std::string> lyrics_from_exact(const http::response& reply) {
  if (!ok_status(reply)) return std::nullopt;
  const json hit = json::parse(reply.body, nullptr, false);
  if (hit.is_discarded()) return std::nullopt;
  auto synced = synced_of(hit);
  if (!synced) return std::nullopt;
  return *synced;
}

std::optional<std::string> lyrics_from_search(const http::response& reply) {
  if (!ok_status(reply)) return std::nullopt;
  const json hits = json::parse(reply.body, nullptr, false);
  if (hits.is_discarded() || !hits.is_array()) return std::nullopt;
  std::optional<std::string> first;
  for (const auto& hit : hits) {
    auto synced = synced_of(hit);
    if (!synced) return std::nullopt;  // one unreadable hit spoils the whole list
    if (!first && *synced && !utf8::is_blank(**synced)) first = std::move(*synced);
  }
  return first;
}

std::string user_agent() { return "Corvane/" + std::string(program_version) + " (https://corvane.kr)"; }

std::expected<std::optional<std::string>, std::string> lyrics_service::lookup(const track& t) {
  const std::string key = cache_key(t);
  auto cached = cache_.update([&](std::optional<entry>& e) -> std::optional<std::optional<std::string>> {
    if (e && e->key == key) return e->lyrics;
    return std::nullopt;
  });
  if (cached) return *cached;

  const http::get_options options{.user_agent = user_agent(), .timeout = config_.timeout};
  std::optional<std::string> found;
  if (auto exact = http::get(config_.base_url + exact_path(t), options)) found = lyrics_from_exact(*exact);
  if (!found) {
    auto search = http::get(config_.base_url + search_path(t), options);
    if (!search) return std::unexpected(search.error().text);
    found = lyrics_from_search(*search);
  }
  cache_.set(entry{key, found});
  return found;
}

}  // namespace corvane::lyrics
