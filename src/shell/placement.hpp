#pragma once
#include <cstdint>

namespace corvane {

// A monitor in physical pixels with its scale factor (physical pixels per CSS pixel).
struct monitor_area {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  double scale = 1;
};

struct island_spot {
  std::int32_t x = 0, y = 0, width = 0;
  bool operator==(const island_spot&) const = default;
};

// The island's CSS width; the page is laid out for it.
inline constexpr double island_css_width = 1180;

// Top centre of the monitor: width = round(1180 × scale) (halves away from zero, saturating),
// x = left + (monitor width − width) / 2 truncated toward zero, y = top. A monitor narrower
// than the island gives a negative offset, so the island overhangs both sides equally.
island_spot island_placement(const monitor_area& m);

}  // namespace corvane
