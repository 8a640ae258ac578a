/*
 * Fits picture sizes under a limit and resamples pixels in two passes. Each pass first works out,
 * for one axis, which source pixels feed each output pixel and with what weight, then applies
 * those weights to every line. Floats carry the values between the passes, so rounding to bytes
 * happens only once, at the end.
 */
#include "tools/bodies/scaler.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

// The taps of one output pixel along one axis: the first source index and normalised weights.
struct taps {
  int first = 0;
  std::vector<float> weights;
};

// Triangle filter of reach R = max(ratio, 1) around the output pixel's centre in source
// coordinates, so a reduction averages every source pixel it covers instead of skipping some.
std::vector<taps> axis_taps(int source, int target) {
  std::vector<taps> out(static_cast<std::size_t>(target));
  // Halving 4 pixels to 2 gives ratio 2 and reach 2. Output 0 has its centre at 1 and takes
  // sources 0 to 2 with weights 0.75, 0.75 and 0.25, normalised to 3/7, 3/7 and 1/7.
  float ratio = static_cast<float>(source) / static_cast<float>(target);
  float reach = std::max(ratio, 1.0f);
  for (int o = 0; o < target; ++o) {
    float centre = (static_cast<float>(o) + 0.5f) * ratio;
    int left = static_cast<int>(std::floor(centre - reach));
    left = std::clamp(left, 0, source - 1);
    int right = static_cast<int>(std::ceil(centre + reach));
    // The range is half-open and holds at least one pixel. With source at least 1, left + 1 never
    // exceeds source, which std::clamp needs.
    right = std::clamp(right, left + 1, source);
    // Source pixel i has its centre at i + 0.5; taking the half off here lets the weights use
    // plain indices.
    float shifted = centre - 0.5f;
    taps& t = out[static_cast<std::size_t>(o)];
    t.first = left;
    float sum = 0;
    for (int i = left; i < right; ++i) {
      float w = std::max(0.0f, 1.0f - std::abs((static_cast<float>(i) - shifted) / reach));
      t.weights.push_back(w);
      sum += w;
    }
    // Weights summing to 1 keep a flat area's brightness, also at the borders, where the filter is
    // cut short.
    if (sum > 0)
      for (float& w : t.weights) w /= sum;
  }
  return out;
}

}  // namespace

ImageSize fitted_size(int width, int height, int longest) {
  int larger = std::max(width, height);
  if (larger <= longest) return {width, height};
  // 3136x1000 with a limit of 1568 gives s = 0.5 and 1568x500.
  double s = static_cast<double>(longest) / static_cast<double>(larger);
  auto side = [&](int v) { return std::max(1, static_cast<int>(std::round(static_cast<double>(v) * s))); };
  return {side(width), side(height)};
}

// Rows are indexed directly, so pixels must hold width * height * 3 bytes.
RgbImage resize_triangle(const RgbImage& image, int new_width, int new_height) {
  if (new_width == image.width && new_height == image.height) return image;
  const int w = image.width;
  // Vertical pass into floats (width stays), then horizontal pass to bytes.
  auto rows = axis_taps(image.height, new_height);
  // Starts at zero because the vertical pass adds into it.
  std::vector<float> middle(static_cast<std::size_t>(w) * new_height * 3);
  for (int y = 0; y < new_height; ++y) {
    const taps& t = rows[static_cast<std::size_t>(y)];
    float* out = &middle[static_cast<std::size_t>(y) * w * 3];
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(t.first + static_cast<int>(k)) * w * 3];
      float wk = t.weights[k];
      for (int x = 0; x < w * 3; ++x) out[x] += wk * in[x];
    }
  }
  auto cols = axis_taps(w, new_width);
  RgbImage result{new_width, new_height, std::vector<std::uint8_t>(static_cast<std::size_t>(new_width) * new_height * 3)};
  for (int y = 0; y < new_height; ++y) {
    const float* in = &middle[static_cast<std::size_t>(y) * w * 3];
    std::uint8_t* out = &result.pixels[static_cast<std::size_t>(y) * new_width * 3];
    for (int x = 0; x < new_width; ++x) {
      const taps& t = cols[static_cast<std::size_t>(x)];
      float acc[3] = {0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const float* p = &in[static_cast<std::size_t>(t.first + static_cast<int>(k)) * 3];
        for (int c = 0; c < 3; ++c) acc[c] += t.weights[k] * p[c];
      }
      // Rounds before the cast, which would otherwise cut the fraction off; the clamp keeps float
      // error from leaving the byte range.
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(std::round(acc[c]), 0.0f, 255.0f));
    }
  }
  return result;
}

}  // namespace corvane
