#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.hpp"
#include "services/http/http_get.hpp"

namespace corvane::lyrics {

struct track {
  std::string title;
  std::string artist;
  std::string album;
  std::int64_t dur_ms = 0;
};

// The service's two lookups as paths with their form-encoded queries.
std::string exact_path(const track& t);
std::string search_path(const track& t);

// What one reply gives. The exact match: the hit's "syncedLyrics" when the reply is a 2xx with
// one hit whose member is a string (used as it is, even blank); nothing otherwise. The search:
// the first hit's "syncedLyrics" that is not blank, nothing when no hit has one or the reply is
// no 2xx array of hits.
std::optional<std::string> lyrics_from_exact(const http::response& reply);
std::optional<std::string> lyrics_from_search(const http::response& reply);

struct service_config {
  std::string base_url = "https://lrclib.net";
  std::chrono::milliseconds timeout{8000};
};

// The "Product/version (home page)" User-Agent the service asks its clients to send.
std::string user_agent();

// Looks tracks up at the service, the last answer kept by artist and title. Thread-safe; lookup
// blocks (at most two requests), so it belongs on the blocking pool.
class lyrics_service {
 public:
  explicit lyrics_service(service_config config = {}) : config_(std::move(config)) {}

  // The lyrics, or nothing when the service has none; the HTTP client's error text when the
  // search got no answer (nothing is cached then).
  std::expected<std::optional<std::string>, std::string> lookup(const track& t);

 private:
  struct entry {
    std::string key;
    std::optional<std::string> lyrics;
  };
  service_config config_;
  guarded<std::optional<entry>> cache_;
};

}  // namespace corvane::lyrics
