#include "services/media/cover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "base/base64.hpp"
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

// Reads a regular file of 1 to max_cover_bytes bytes. Opened without blocking, so a player
// naming a FIFO or a device cannot stall the reader.
std::optional<std::string> read_cover_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 &&
      static_cast<std::size_t>(st.st_size) <= max_cover_bytes) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == data.size()) bytes = std::move(data);
  }
  ::close(fd);
  return bytes;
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
    bytes = read_cover_file(*path);
  else if (url.starts_with("http://") || url.starts_with("https://"))
    bytes = fetch_web_cover(std::string(url));
  if (!bytes || bytes->empty()) return std::nullopt;
  return "data:" + std::string(image_mime(*bytes)) + ";base64," + base64_encode(*bytes);
}

}  // namespace corvane::media
