#pragma once
// The arithmetic of a window that is only as large as its input region (see fitted_window.cpp),
// apart from GTK so it is tested on its own.
#include <vector>

#include "framework/window.hpp"

namespace corvane::framework::detail {

// A rectangle in physical pixels as logical ones (`scale` per logical pixel), rounded outward:
// the window never catches less than asked.
inline pixel_rect logical_outward(const pixel_rect& r, int scale) {
  const int s = scale < 1 ? 1 : scale;
  const int x0 = r.x / s, y0 = r.y / s;
  const int x1 = (r.x + r.width + s - 1) / s, y1 = (r.y + r.height + s - 1) / s;
  return {x0, y0, x1 - x0, y1 - y0};
}

// The part of a frame (frame_w × frame_h logical pixels) that a window fitted to rects (physical
// pixels, scale per logical pixel) shows, in logical pixels: their bounding box rounded outward,
// widened up to the frame's top edge and kept inside the frame; one pixel in the corner when
// nothing is asked.
pixel_rect fitted_part(const std::vector<pixel_rect>& rects, int scale, int frame_w, int frame_h);

}  // namespace corvane::framework::detail
