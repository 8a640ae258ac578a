// A window on a desktop that ignores the X input shape (GNOME's compositor under XWayland): every
// pixel of the X window catches the mouse there, so the window itself is made no larger than the
// part that must catch it, and moved so that this part stays where it was on the screen. The
// page keeps the frame's width: it lies in a layout that shows only the window's part of it, so
// nothing in it moves sideways as the window shrinks and grows.
//
// The part always hangs from the frame's top edge, and the page is only as tall as the part.
// A composited web view taller than its window shows only its rows from (view height − window
// height) down to the window's height (seen with WebKitGTK 2.50 under Xvfb and XWayland), which
// is nothing of an island that hangs from the top. The page's layers are laid out from the top
// and sized by their content, so a shorter page moves none of them. The ways round it that keep
// the page's height, drawing through cairo (GDK_GL=disable) or without compositing, leave the
// pixels of what a see-through page no longer shows.
#include <algorithm>
#include <climits>

#include "framework/core.hpp"
#include "framework/fitted_part.hpp"
#include "platform/session.hpp"

namespace corvane::framework::detail {

bool fits_input_region(const WindowSettings& settings) {
  // Only the always-on-top window without a task-list entry (the island) is see-through over
  // other windows; an ordinary window keeps its size.
  return platform::current_session() == platform::session_kind::xwayland && settings.always_on_top &&
         settings.skip_taskbar;
}

GtkWidget* hold_view(window_core& w, const WindowSettings& settings) {
  GtkWidget* view = GTK_WIDGET(w.view);
  if (!fits_input_region(settings)) return view;
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_layout_put(GTK_LAYOUT(layout), view, 0, 0);
  gtk_widget_set_size_request(layout, settings.width, settings.height);
  gtk_widget_show(layout);
  w.clip = layout;
  w.frame = {0, 0, settings.width, settings.height};
  w.shown = w.frame;
  // What the page is laid out for, whatever part of it the window shows.
  w.width.store(settings.width);
  w.height.store(settings.height);
  return layout;
}

pixel_rect fitted_part(const std::vector<pixel_rect>& rects, int scale, int frame_w, int frame_h) {
  int x0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (const auto& r : rects) {
    if (r.width <= 0 || r.height <= 0) continue;
    const auto logical = logical_outward(r, scale);
    x0 = std::min(x0, logical.x);
    x1 = std::max(x1, logical.x + logical.width);
    y1 = std::max(y1, logical.y + logical.height);
  }
  x0 = std::max(x0, 0);
  x1 = std::min(x1, frame_w), y1 = std::min(y1, frame_h);
  // An X window cannot be empty: catching nothing leaves one pixel in the frame's corner.
  if (x0 >= x1 || y1 <= 0) return {0, 0, 1, 1};
  return {x0, 0, x1 - x0, y1};
}

pixel_rect fit_window(window_core& w, const std::vector<pixel_rect>& rects) {
  const int scale = std::max(1, w.scale.load());
  const auto [x, y, width, height] = fitted_part(rects, scale, w.frame.width, w.frame.height);
  const GdkRectangle part{x, y, width, height};
  if (part.x != w.shown.x || part.width != w.shown.width || part.height != w.shown.height) {
    w.shown = part;
    gtk_layout_move(GTK_LAYOUT(w.clip), GTK_WIDGET(w.view), -part.x, 0);
    gtk_widget_set_size_request(GTK_WIDGET(w.view), w.frame.width, part.height);
    // The window cannot be resized by the user, so it takes the size its content asks for.
    gtk_widget_set_size_request(w.clip, part.width, part.height);
    gtk_window_move(GTK_WINDOW(w.widget), w.frame.x + part.x, w.frame.y);
  }
  return {part.x * scale, part.y * scale, part.width * scale, part.height * scale};
}

void place_frame(window_core& w, int x, int y) {
  w.frame.x = x;
  w.frame.y = y;
  gtk_window_move(GTK_WINDOW(w.widget), x + w.shown.x, y + w.shown.y);
}

}  // namespace corvane::framework::detail
