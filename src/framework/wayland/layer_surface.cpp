// The island on compositors with layer surfaces: an overlay layer anchored to the top edge,
// centred by the compositor on the output it chooses (the focused one), shown on every
// workspace, reserving no space, and taking the keyboard only when asked or clicked.
#include <gtk-layer-shell.h>

#include <utility>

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
// Layer shell before version 4 (KWin 5.27) has no keyboard on demand, and a press alone gives a
// layer surface no keyboard there: the island asks for it as a second launch does.
// A press on the folded island takes none on either: what it opens asks for it (a card's Ask),
// and one given to the folded island would be handed straight back, the letters typed meanwhile
// going to the window below.
gboolean on_press(GtkWidget*, GdkEventButton*, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (!w.press_takes_keyboard) return FALSE;
  if (gtk_layer_get_protocol_version() < 4)
    focus_layer_surface(w);
  else
    set_keyboard(w, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  return FALSE;
}

// Letting go as the pointer leaves means typing goes elsewhere while the island may still be
// open: the page is told by the focus loss (it dims the ask field), and the keyboard comes back
// when the pointer does, so the island never looks ready without taking what is typed.
gboolean on_leave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  auto& w = *static_cast<window_core*>(data);
  if (!w.widget || gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) == GTK_LAYER_SHELL_KEYBOARD_MODE_NONE) return FALSE;
  // A focus asked for and not come yet (a card's Ask: the island changes its shape under the
  // pointer as it opens, which the compositor can tell as a leave) comes back with the pointer too.
  const bool had_it = gtk_window_is_active(GTK_WINDOW(w.widget)) ||
                      gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) == GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE;
  release_layer_keyboard(w);
  w.keyboard_lent = had_it;
  return FALSE;
}

gboolean on_enter(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (e->detail != GDK_NOTIFY_INFERIOR && std::exchange(w.keyboard_lent, false)) focus_layer_surface(w);
  return FALSE;
}

// When a keyboard is plugged in, sway hands the new keymap to every client and then moves the
// keyboard to the focused window, even from a layer surface that holds it; GDK hears the keymap
// first. A focus loss this soon after one is that move, not the user going elsewhere.
constexpr gint64 reseat_window_us = 500000;
gint64 keymap_changed_at = 0;

void on_keys_changed(GdkKeymap*, gpointer) { keymap_changed_at = g_get_monotonic_time(); }

struct focus_step {
  std::weak_ptr<app_core> app;
  std::string label;
  void (*act)(window_core&);
};

gboolean run_step(gpointer data) {
  std::unique_ptr<focus_step> step(static_cast<focus_step*>(data));
  if (auto app = step->app.lock())
    if (auto found = app->windows.find(step->label); found != app->windows.end() && found->second->widget)
      step->act(*found->second);
  return G_SOURCE_REMOVE;
}

// Acts on the window after ms, if the app and the window are still there then.
void later(window_core& w, guint ms, void (*act)(window_core&)) {
  g_timeout_add(ms, run_step, new focus_step{w.app, w.label, act});
}

// Before layer shell 4 (KWin 5.27) "on demand" is no keyboard at all, and KWin keeps the one it
// gave. A busy compositor can give it only after that: the island, no longer taking it, would
// send it away again (below) and fold at the loss. And GTK sends the exclusive mode with the next
// frame, which a busy UI thread can paint after this timer: the switch back in that same commit
// leaves the compositor (sway) no grab to give the keyboard for, an island that let go of it a
// moment before (a fold and an opening at once) then never getting it back. So the island lets
// go once it has the keyboard, or once a compositor that never gives it has had a few seconds.
constexpr guint recheck_ms = 300;
constexpr gint64 keyboard_wait_us = 5'000'000;

void back_to_on_demand(window_core& w) {
  if (gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) != GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE) return;
  if (!gtk_window_is_active(GTK_WINDOW(w.widget)) && g_get_monotonic_time() - w.keyboard_asked_at < keyboard_wait_us) {
    later(w, recheck_ms, back_to_on_demand);
    return;
  }
  set_keyboard(w, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

// KWin keeps the keyboard on a layer surface that stops taking it. Unmapped for a moment, the
// island is no window KWin can keep it on: it goes to the window that had it before. Done only
// where the keyboard has not gone by then, so a compositor that hands it back (sway) never sees
// the island blink.
constexpr guint remap_after_ms = 150;

// Mapped again, the surface is a new one, which would catch the mouse everywhere: it gets the
// island's input region back, or clicks beside the folded island would land on it.
void remap_if_still_focused(window_core& w) {
  if (gtk_widget_get_visible(w.widget) && gtk_window_is_active(GTK_WINDOW(w.widget)) &&
      gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) == GTK_LAYER_SHELL_KEYBOARD_MODE_NONE) {
    w.keyboard_released = true;
    gtk_widget_hide(w.widget);
    gtk_widget_show(w.widget);
    restore_input_region(w);
  }
}

// A focus request followed at once by a fold (a second launch that toggles the island away) can
// leave the keyboard arriving only after the island stopped taking it; KWin then keeps it there.
gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) == GTK_LAYER_SHELL_KEYBOARD_MODE_NONE) {
    w.keyboard_released = true;
    later(w, remap_after_ms, remap_if_still_focused);
  }
  return FALSE;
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
  w.keyboard_lent = false;
  if (!w.widget || !w.layer_surface) return;
  // Before layer shell 4 the island is already back to no keyboard once it has it (on demand is
  // none there), while KWin keeps it on the island: holding it is what asks for the hand-back.
  const bool holds_it = gtk_window_is_active(GTK_WINDOW(w.widget));
  if (!holds_it && gtk_layer_get_keyboard_mode(GTK_WINDOW(w.widget)) == GTK_LAYER_SHELL_KEYBOARD_MODE_NONE) return;
  // The focus this takes away is handed back by us, not lost to a press elsewhere.
  w.keyboard_released = holds_it;
  set_keyboard(w, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  if (holds_it) later(w, remap_after_ms, remap_if_still_focused);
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
    g_signal_connect(w.view, "enter-notify-event", G_CALLBACK(on_enter), &w);
    g_signal_connect(w.widget, "focus-in-event", G_CALLBACK(on_focus_in), &w);
    static const gulong keymap_watch =
        g_signal_connect(gdk_keymap_get_for_display(gtk_widget_get_display(w.widget)), "keys-changed",
                         G_CALLBACK(on_keys_changed), nullptr);
    (void)keymap_watch;
  }
  w.layer_surface = true;
}

bool layer_keyboard_reseated(window_core& w) {
  if (keymap_changed_at == 0 || g_get_monotonic_time() - keymap_changed_at > reseat_window_us) return false;
  focus_layer_surface(w);
  return true;
}

// A layer surface cannot ask for the focus the way a toplevel does; exclusive keyboard mode
// makes the compositor give it, and on demand afterwards keeps it until the user clicks
// elsewhere. The switch back waits for a later frame: both changes in one commit would never
// reach the compositor as a grab.
void focus_layer_surface(window_core& w) {
  if (!w.widget || !w.layer_surface) return;
  set_keyboard(w, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  w.keyboard_asked_at = g_get_monotonic_time();
  later(w, recheck_ms, back_to_on_demand);
}

}  // namespace corvane::framework::detail
