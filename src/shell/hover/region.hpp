#pragma once
// Where the island catches the mouse on a compositor that tells a window about the pointer only
// while it is over the window's input region (Wayland): the reveal strip always, so the reveal
// gesture can be seen, and the page's hit rectangle while the page shows something.
#include <vector>

#include "shell/hover/hover.hpp"

namespace corvane::hover {

// Rectangles in physical pixels of the island's client area, width ww and scale s; edges are
// rounded outward so the region never misses a pixel the hit test counts as inside. While a
// file drag is over the island, drop_zone_h (its top zone's height) widens the region to the
// whole zone, so the drag can move on from the strip to where the page takes the drop.
std::vector<catcher_rect> input_region(double ww, double s, const page_view& page, double drop_zone_h = 0);

// The input region and what the folded island shows under the strip (its handle): for a window
// that must be as large as all it shows, on a desktop that would let it catch no less.
std::vector<catcher_rect> shown_region(double ww, double s, const page_view& page, double drop_zone_h = 0);

}  // namespace corvane::hover
