#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// Standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::span<const uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The bytes of standard Base64 text with its "=" padding; none for any other character, a
// length that is not a multiple of four or padding anywhere but at the end.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace corvane
