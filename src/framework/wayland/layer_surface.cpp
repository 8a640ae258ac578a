// The island on compositors with layer surfaces: an overlay layer anchored to the top edge,
// centred by the compositor on the output it chooses (the focused one), shown on every
// workspace, reserving no space, and taking the keyboard only when asked or clicked.
#include <gtk-layer-shell.h>

#include "framework/core.hpp"
#include "platform/session.hpp"

namespace corvane::framework::detail {

namespace {

using keyboard = GtkLayerShellKeyboardMode;

void set_keyboard(window_core& w, keyboard mode) {
  if (w.widget && gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) != mode)
    gtk_layer_set_keyboard_mode(GTK_WINDOW(w.widget), mode);
}

// Compositors that predate keyboard on demand (sway 1.7) treat any keyboard interactivity as
// a grab that clicks elsewhere do not end. So the island holds the keyboard only from a press
// on it (or a focus request) until the pointer leaves it: typing follows the pointer back to
// the window the user works in, and no other window is ever locked out.
gboolean on_press(GtkWidget*, GdkEventButton*, gpointer data) {
  set_keyboard(*static_cast<window_core*>(data), GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  return FALSE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  if (e->detail != GDK_NOTIFY_INFERIOR) release_layer_keyboard(*static_cast<window_core*>(data));
  return FALSE;
}

struct focus_step {
  std::weak_ptr<app_core> app;
  std::string label;
};

gboolean back_to_on_demand(gpointer data) {
  std::unique_ptr<focus_step> step(static_cast<focus_step*>(data));
  auto app = step->app.lock();
  if (!app) return G_SOURCE_REMOVE;
  if (auto found = app->windows.find(step->label); found != app->windows.end()) {
    auto& w = *found->second;
    if (w.widget && gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) == GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE)
      set_keyboard(w, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void draw_page(window_core& w, bool drawn, std::function<void()> painted) {
  GdkFrameClock* clock = w.widget ? gtk_widget_get_frame_clock(w.widget) : nullptr;
  if (!clock || !w.view) {
    painted();
    return;
  }
  gtk_widget_set_opacity(GTK_WIDGET(w.view), drawn ? 1.0 : 0.0);
  struct pending {
    std::function<void()> painted;
    gulong handler = 0;
  };
  auto* p = new pending{std::move(painted)};
  // After GDK's own after-paint handler, which hands the new buffer to the window system.
  p->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer data) {
                                  auto* p = static_cast<pending*>(data);
                                  g_signal_handler_disconnect(c, p->handler);
                                  gdk_display_flush(gdk_display_get_default());
                                  p->painted();
                                  delete p;
                                }),
                                p);
  gtk_widget_queue_draw(w.widget);
}

void release_layer_keyboard(window_core& w) {
  if (!w.widget || !w.layer_surface ||
      gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) == GTK_LAYER_SHELL_KEYBOARD_MODE_NONE)
    return;
  // The focus this takes away is handed back by us, not lost to a press elsewhere.
  w.keyboard_released = gtk_window_is_active(GTK_WINDOW(w.widget));
  set_keyboard(w, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

void prepare_overlay_surface(window_core& w, const WindowSettings& settings) {
  if (platform::current_session() != platform::session_kind::wayland_layer_shell) return;
  if (!settings.always_on_top || !settings.skip_taskbar || !gtk_layer_is_supported()) return;
  GtkWindow* win = GTK_WINDOW(w.widget);
  gtk_layer_init_for_window(win);
  gtk_layer_set_namespace(win, "corvane");
  gtk_layer_set_layer(win, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(win, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_exclusive_zone(win, 0);
  // No keyboard when it appears: the window the user works in keeps the focus.
  gtk_layer_set_keyboard_mode(win, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  if (settings.focusable) {
    g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_press), &w);
    g_signal_connect(w.view, "leave-notify-event", G_CALLBACK(on_leave), &w);
  }
  w.layer_surface = true;
}

// A layer surface cannot ask for the focus the way a toplevel does; exclusive keyboard mode
// makes the compositor give it, and on demand afterwards keeps it until the user clicks
// elsewhere. The switch back waits for a later frame: both changes in one commit would never
// reach the compositor as a grab.
void focus_layer_surface(window_core& w) {
  if (!w.widget || !w.layer_surface) return;
  set_keyboard(w, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  g_timeout_add(300, back_to_on_demand, new focus_step{w.app, w.label});
}

}  // namespace corvane::framework::detail
