#include "shell/hover/region.hpp"

#include <cmath>

namespace corvane::hover {

namespace {

constexpr double strip_half_width = 220, strip_depth = 6;  // CSS pixels, as the reveal test
// The folded island's handle and the signs beside it hang just under the strip, down to here.
constexpr double handle_depth = 12;

catcher_rect outward(double x0, double y0, double x1, double y1) {
  const double left = std::floor(x0), top = std::floor(y0);
  // The hit test includes the far edge, so the pixel on it belongs to the region too.
  return {to_i32(left), to_i32(top), to_i32(std::floor(x1) - left + 1), to_i32(std::floor(y1) - top + 1)};
}

}  // namespace

std::vector<catcher_rect> input_region(double ww, double s, const page_view& page, double drop_zone_h) {
  const double centre = 0.5 * ww;
  std::vector<catcher_rect> region{
      outward(centre - strip_half_width * s, 0, centre + strip_half_width * s, strip_depth * s)};
  if (page.shown && page.rect && page.rect->w > 0 && page.rect->h > 0) {
    const css_rect& r = *page.rect;
    region.push_back(outward(r.x * s, r.y * s, (r.x + r.w) * s, (r.y + r.h) * s));
  }
  if (drop_zone_h > 0 && ww > 0) region.push_back(outward(0, 0, ww - 1, drop_zone_h - 1));
  return region;
}

std::vector<catcher_rect> shown_region(double ww, double s, const page_view& page, double drop_zone_h) {
  auto region = input_region(ww, s, page, drop_zone_h);
  const double centre = 0.5 * ww;
  region.push_back(outward(centre - strip_half_width * s, 0, centre + strip_half_width * s, handle_depth * s));
  return region;
}

}  // namespace corvane::hover
