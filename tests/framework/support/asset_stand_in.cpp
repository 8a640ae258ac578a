// Serves the test page while the configuration area's own page-file code is not linked in.
#include <brotli/decode.h>

#include "config/app_context.hpp"

namespace corvane {

std::optional<std::vector<uint8_t>> AssetTable::lookup(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.key != key) continue;
    std::vector<uint8_t> out;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    size_t in_left = entry.brotli.size();
    const uint8_t* in = entry.brotli.data();
    BrotliDecoderResult result;
    // Each pass empties up to 16 KiB of output, and the decoder moves in and in_left forward
    // itself. Data that ends early gives NEEDS_MORE_INPUT, which leaves the loop and counts as a
    // failure below.
    do {
      uint8_t buffer[16384];
      size_t out_left = sizeof buffer;
      uint8_t* next = buffer;
      result = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next, nullptr);
      out.insert(out.end(), buffer, next);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view path) {
  std::string key(path.empty() || path == "/" ? "/index.html" : path);
  auto body = table.lookup(key);
  if (!body) {
    // The key changes along with the body, so the type below fits what is really served: a missing
    // "/gone.js" returns index.html as text/html, not as JavaScript. A page file that fails to
    // decompress takes this path too.
    key = "/index.html";
    body = table.lookup(key);
  }
  if (!body) return std::nullopt;
  std::string type = key.ends_with(".js") ? "text/javascript" : "text/html";
  return ServedAsset{std::move(*body), type};
}

}  // namespace corvane
