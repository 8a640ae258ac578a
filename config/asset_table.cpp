#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "config/app_context.hpp"

namespace corvane {
namespace {

struct decoder_deleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using decoder_ptr = std::unique_ptr<BrotliDecoderState, decoder_deleter>;

// Decodes exactly one whole stream. A stream that is damaged, cut short, followed by stray
// bytes or larger than `cap` once unpacked gives nothing: the caller treats it as missing.
std::optional<std::vector<uint8_t>> decode_whole(std::span<const uint8_t> stream,
                                                 std::size_t cap) {
  decoder_ptr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // The buffer never grows past cap + 1 bytes: one byte more than allowed is enough to tell
  // that the file is too large, without unpacking the rest of it.
  const std::size_t limit = cap == SIZE_MAX ? cap : cap + 1;
  const std::size_t first_guess = stream.size() > SIZE_MAX / 4 ? SIZE_MAX : stream.size() * 4;
  std::vector<uint8_t> out(std::min(limit, std::max<std::size_t>(first_guess, 64 * 1024)));

  const uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  std::size_t produced = 0;
  for (;;) {
    uint8_t* next_out = out.data() + produced;
    std::size_t avail_out = out.size() - produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    produced = out.size() - avail_out;
    if (produced > cap) return std::nullopt;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return std::nullopt;  // one stream per file, nothing after it
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        if (out.size() >= limit) return std::nullopt;
        out.resize(out.size() > limit / 2 ? limit : out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> AssetTable::lookup(std::string_view key) const {
  const auto entry = std::ranges::find(entries_, key, &AssetEntry::key);
  if (entry == entries_.end()) return std::nullopt;
  return decode_whole(entry->brotli, max_unpacked_);
}

}  // namespace corvane
