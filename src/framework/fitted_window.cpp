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

namespace {

// The window manager gives a dock no focus on a click: the island asks for it itself, with the
// click's time, so the window manager knows the user asked.
gboolean take_keyboard(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (e->type == GDK_BUTTON_PRESS && w.widget && !gtk_window_is_active(GTK_WINDOW(w.widget)))
    if (GdkWindow* gdk = gtk_widget_get_window(w.widget)) gdk_window_focus(gdk, e->time);
  return FALSE;
}

// The top of the work area where a bar along the screen's top edge holds it (GNOME Shell's top
// bar is drawn over every window, a dock too): the island hangs from the bar's lower edge, where
// it is seen and the pointer reaches it.
int below_top_bar(GtkWidget* widget, int x, int y) {
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gtk_widget_get_display(widget), x, y);
  if (!monitor) return y;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  return y == area.y && work.y > area.y && work.y < area.y + area.height / 4 ? work.y : y;
}

}  // namespace

GtkWidget* hold_view(window_core& w, const WindowSettings& settings) {
  GtkWidget* view = GTK_WIDGET(w.view);
  if (!fits_input_region(settings)) return view;
  // A dock: the window manager leaves it where it is put (a normal window is moved into the work
  // area), keeps it on every workspace, gives it no focus when it appears, and never picks it when
  // it hands the focus on, so it goes back to the window the user worked in.
  gtk_window_set_type_hint(GTK_WINDOW(w.widget), GDK_WINDOW_TYPE_HINT_DOCK);
  gtk_window_stick(GTK_WINDOW(w.widget));
  if (settings.focusable) g_signal_connect(view, "button-press-event", G_CALLBACK(take_keyboard), &w);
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
  w.frame.y = below_top_bar(w.widget, x, y);
  gtk_window_move(GTK_WINDOW(w.widget), x + w.shown.x, w.frame.y + w.shown.y);
}

void release_fitted_keyboard(window_core& w) {
  if (!w.clip || !w.widget || !gtk_widget_get_visible(w.widget) || !gtk_window_is_active(GTK_WINDOW(w.widget))) return;
  // mutter hands the focus back (to the window the user last worked in, Wayland or X11) only when
  // the focused window goes away: an X client cannot name a Wayland window, and setting the X
  // focus to none or the root leaves the keyboard nowhere. Mapped again at once, the dock takes
  // no focus; the focus loss this causes is not a press elsewhere.
  w.keyboard_released = true;
  gtk_widget_hide(w.widget);
  gtk_window_move(GTK_WINDOW(w.widget), w.frame.x + w.shown.x, w.frame.y + w.shown.y);
  gtk_widget_show(w.widget);
}

}  // namespace corvane::framework::detail
