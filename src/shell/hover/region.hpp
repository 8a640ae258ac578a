#pragma once
// Where the island catches the mouse on a compositor that tells a window about the pointer only
// while it is over the window's input region (Wayland): the reveal strip always, so the reveal
// gesture can be seen, and the page's hit rectangle while the page shows something.
#include <vector>

#include "shell/hover/hover.hpp"

namespace corvane::hover {

// Rectangles in physical pixels of the island's client area, width ww and scale s; edges are
// rounded outward so the region never misses a pixel the hit test counts as inside.
std::vector<catcher_rect> input_region(double ww, double s, const page_view& page);

}  // namespace corvane::hover
