// Test fixture: a page-file table built in memory, each file compressed with the real encoder.
#pragma once
#include <brotli/encode.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.hpp"

namespace corvane::testing_support {

inline std::vector<uint8_t> brotli_compress(std::string_view data, int quality = 5) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size, out.data()))
    throw std::runtime_error("brotli encoder failed");
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Owns the keys and streams that its entries point into; entries stay valid as files are added.
class page_files {
 public:
  page_files& add(std::string key, std::string_view content) {
    return add_stream(std::move(key), brotli_compress(content));
  }
  page_files& add_stream(std::string key, std::vector<uint8_t> stream) {
    keys_.push_back(std::move(key));
    streams_.push_back(std::move(stream));
    entries_.push_back(AssetEntry{keys_.back(), streams_.back()});
    return *this;
  }
  const std::vector<uint8_t>& stream(std::size_t index) const { return streams_.at(index); }
  std::span<const AssetEntry> entries() const { return entries_; }
  AssetTable table(std::size_t cap = asset_unpacked_cap) const { return AssetTable(entries_, cap); }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<uint8_t>> streams_;
  std::vector<AssetEntry> entries_;
};

}  // namespace corvane::testing_support
