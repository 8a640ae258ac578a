#pragma once
// What the fuzz targets share: a failed property aborts with its name, so libFuzzer keeps the
// input as a crash like any sanitizer report.
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"

namespace corvane::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) fail(what);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes cut into pieces of sizes the input chooses (1 to 64), for readers that must give
// the same result however the stream arrives.
inline std::vector<std::string_view> random_chunks(std::string_view bytes, FuzzedDataProvider& sizes) {
  std::vector<std::string_view> pieces;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), sizes.ConsumeIntegralInRange<std::size_t>(1, 64));
    pieces.push_back(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return pieces;
}

}  // namespace corvane::fuzz
