#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// Standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::span<const uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace corvane
