#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.hpp"
#include "config/app_context.hpp"

namespace corvane {
namespace {

constexpr std::string_view page_key = "/index.html";

// Extensions are compared in lower case.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> media_types{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"json", "application/json"},
    {"txt", "text/plain"},
}};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nothing for a malformed escape or an escaped NUL: such a path can name no page file, and a
// NUL must never reach anything that treats the key as a C string.
std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      if (in[i] == '\0') return std::nullopt;
      out += in[i];
      continue;
    }
    if (in.size() - i < 3) return std::nullopt;  // "%" or "%X" at the end
    const int high = hex_value(in[i + 1]);
    const int low = hex_value(in[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;
    out += byte;
    i += 2;
  }
  return out;
}

// The key the request names, before the fallbacks; nothing when it can name no file.
std::optional<std::string> requested_key(std::string_view path) {
  // The framework hands over the path alone; a query or fragment names no file.
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  if (path.ends_with('/')) path.remove_suffix(1);
  auto decoded = percent_decode(path);
  if (!decoded) return std::nullopt;
  if (decoded->empty()) return std::string(page_key);
  if (!decoded->starts_with('/')) decoded->insert(0, 1, '/');
  return decoded;
}

}  // namespace

std::string_view media_type_for(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  const std::size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string extension = utf8::to_lower(key.substr(dot + 1));
  const auto found = std::ranges::find(media_types, extension,
                                       &std::pair<std::string_view, std::string_view>::first);
  return found == media_types.end() ? "application/octet-stream" : found->second;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  std::vector<std::string> chain;
  if (auto key = requested_key(request_path)) {
    chain = {*key, *key + ".html", *key + "/index.html"};
  }
  chain.emplace_back(page_key);
  for (const std::string& key : chain) {
    if (auto body = table.lookup(key)) {
      return ServedAsset{std::move(*body), std::string(media_type_for(key))};
    }
  }
  return std::nullopt;
}

}  // namespace corvane
