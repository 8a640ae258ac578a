#include "shell/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

namespace {
std::int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}
}  // namespace

island_spot island_placement(const monitor_area& m) {
  const std::int32_t w = saturate(std::round(island_css_width * m.scale));
  // 64-bit sums: an extreme width or left edge must not overflow before saturating.
  const std::int64_t x = std::int64_t{m.left} + (std::int64_t{m.width} - w) / 2;
  return {saturate(static_cast<double>(x)), m.top, w};
}

}  // namespace corvane
