#pragma once
#include <cstdint>
#include <vector>

namespace corvane {

// An 8-bit RGB picture, rows top-down, 3 bytes a pixel (red, green, blue), no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

inline constexpr int capture_longest_side = 1568;

struct ImageSize {
  int width;
  int height;
  bool operator==(const ImageSize&) const = default;
};

// The size a picture is sent at: unchanged when its longer side is at most `longest`, else
// scaled by longest / longer side, each side rounded (halves away from zero) and at least 1.
ImageSize fitted_size(int width, int height, int longest = capture_longest_side);

// Resamples with a triangle filter whose reach widens with the reduction ratio (vertical pass
// first, then horizontal, in 32-bit floats). Returns the picture unchanged for its own size.
RgbImage resize_triangle(const RgbImage& image, int new_width, int new_height);

}  // namespace corvane
