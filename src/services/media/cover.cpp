#include "services/media/cover.hpp"


#include <chrono>

#include "base/base64.hpp"
#include "base/plain_file.hpp"
#include "base/utf8.hpp"
#include "services/http/http_get.hpp"

namespace corvane::media {
namespace {

// The local path of a file: URI (host empty or "localhost"), percent-decoded; nothing for any
// other form or a path holding NUL.
std::optional<std::string> file_uri_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  if (uri.starts_with("localhost/")) uri.remove_prefix(9);
  if (!uri.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && utf8::hex_value(uri[i + 1]) >= 0 && utf8::hex_value(uri[i + 2]) >= 0) {
      path += static_cast<char>(utf8::hex_value(uri[i + 1]) * 16 + utf8::hex_value(uri[i + 2]));
      i += 2;
    } else if (uri[i] == '?' || uri[i] == '#') {
      break;
    } else {
      path += uri[i];
    }
  }
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::optional<std::string> fetch_web_cover(const std::string& url) {
  const http::get_options options{.user_agent = "Corvane", .timeout = std::chrono::milliseconds(3000),
                                  .max_body = max_cover_bytes};
  auto reply = http::get(url, options);
  if (!reply || reply->body_too_large || reply->status < 200 || reply->status > 299 || reply->body.empty())
    return std::nullopt;
  return std::move(reply->body);
}

}  // namespace

std::string_view image_mime(std::string_view b) {
  if (b.starts_with("\x89PNG")) return "image/png";
  if (b.starts_with("GIF8")) return "image/gif";
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (b.starts_with("BM")) return "image/bmp";
  return "image/jpeg";
}

std::optional<std::string> fetch_cover(std::string_view url) {
  std::optional<std::string> bytes;
  if (auto path = file_uri_path(url))
    bytes = read_plain_file(*path, {.limit = max_cover_bytes});
  else if (url.starts_with("http://") || url.starts_with("https://"))
    bytes = fetch_web_cover(std::string(url));
  if (!bytes || bytes->empty()) return std::nullopt;
  return "data:" + std::string(image_mime(*bytes)) + ";base64," + base64_encode(*bytes);
}

}  // namespace corvane::media
