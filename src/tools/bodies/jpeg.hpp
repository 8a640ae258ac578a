#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tools/bodies/scaler.hpp"

namespace corvane {

// Baseline JFIF JPEG of an RGB picture: the standard tables at the given quality, standard
// Huffman tables, all three components sampled 1x1. The error is the encoder's own text.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbImage& image, int quality = 80);

}  // namespace corvane
