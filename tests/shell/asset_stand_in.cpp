// Serves the harness's Brotli-packed page files while the configuration area, which serves the
// app's own, is not part of the build.
#include <brotli/decode.h>

#include "config/app_context.hpp"

namespace corvane {

std::optional<std::vector<uint8_t>> AssetTable::lookup(std::string_view key) const {
  for (const auto& e : entries_) {
    if (e.key != key) continue;
    std::vector<uint8_t> out(1 << 20);
    size_t size = out.size();
    if (BrotliDecoderDecompress(e.brotli.size(), e.brotli.data(), &size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS)
      return std::nullopt;
    out.resize(size);
    return out;
  }
  return std::nullopt;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  auto body = table.lookup(path);
  if (!body) body = table.lookup("/index.html");
  if (!body) return std::nullopt;
  const bool js = path.ends_with(".js");
  return ServedAsset{std::move(*body), js ? "text/javascript" : "text/html"};
}

}  // namespace corvane
