// The pointer as the window itself sees it. On Wayland no client may read the pointer anywhere
// else, so the island's hover, reveal and folding follow these events there; so they do under
// XWayland, which knows the pointer only while it is over an X window.
#include <utility>

#include "framework/core.hpp"

namespace corvane::framework::detail {

void tell_pointer(window_core& w, const pointer_event& e) {
  for (const auto& fn : w.pointer_watchers) fn(e);
}

namespace {

void tell(window_core& w, pointer_event::kind what, double x, double y) {
  const double scale = w.scale.load();
  tell_pointer(w, {what, x * scale, y * scale});
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  // Crossings into or out of the window's own children are not the pointer coming or going.
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  auto& w = *static_cast<window_core*>(data);
  w.pointer_in = e->type == GDK_ENTER_NOTIFY;
  tell(w, e->type == GDK_ENTER_NOTIFY ? pointer_event::kind::enter : pointer_event::kind::leave, e->x, e->y);
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  tell(*static_cast<window_core*>(data), pointer_event::kind::motion, e->x, e->y);
  return FALSE;
}

gboolean on_button(GtkWidget*, GdkEventButton* e, gpointer data) {
  if (e->button == GDK_BUTTON_PRIMARY && (e->type == GDK_BUTTON_PRESS || e->type == GDK_BUTTON_RELEASE))
    tell(*static_cast<window_core*>(data),
         e->type == GDK_BUTTON_PRESS ? pointer_event::kind::press : pointer_event::kind::release, e->x, e->y);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (std::exchange(w.keyboard_released, false)) return FALSE;
  if (w.layer_surface && layer_keyboard_reseated(w)) return FALSE;
  tell(w, pointer_event::kind::focus_lost, 0, 0);
  return FALSE;
}

void on_size(GtkWidget*, GdkRectangle* area, gpointer data) {
  auto* w = static_cast<window_core*>(data);
  if (w->clip) return;  // the frame's size stays what the page is laid out for
  w->width.store(area->width);
  w->height.store(area->height);
}

}  // namespace

void watch_pointer_events(window_core& w) {
  g_signal_connect(w.widget, "size-allocate", G_CALLBACK(on_size), &w);
  GtkWidget* view = GTK_WIDGET(w.view);
  // Elsewhere the hover watcher reads the pointer itself; the window's events stay untouched.
  if (!w.layer_surface && !w.clip) return;
  // The view's coordinates are the page's, wherever the window shows it.
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                  GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(view, "enter-notify-event", G_CALLBACK(on_crossing), &w);
  g_signal_connect(view, "leave-notify-event", G_CALLBACK(on_crossing), &w);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), &w);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), &w);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), &w);
  g_signal_connect(w.widget, "focus-out-event", G_CALLBACK(on_focus_out), &w);
}

}  // namespace corvane::framework::detail
