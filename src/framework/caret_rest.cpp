// The caret of a focused field stops blinking once the user has left it alone, as GTK's own
// fields do (gtk-cursor-blink-timeout), and blinks again once a key or click moves it.
//
// Why here and not in the page: each blink of WebKit's caret is a rendering update of the page,
// and one update keeps the display link of both processes ticking at the screen's rate for
// some half a second after it. On the open island at rest with the ask field focused, that cost
// 6 to 10 % of a CPU (blurred: under 1 %), whatever colour the caret had. WebKit takes its blink
// from GTK's settings, which the web process follows as they change, so a caret at rest gets a
// blink so slow it never comes; the focus of the view goes out and in once, which starts the
// caret afresh and shown (its pending blink would otherwise hide it half the time).
//
// WebKit also reads a desktop that turns the blink off (gtk-cursor-blink false) as a blink due
// at once, again and again: a rendering update every frame for as long as a field is focused.
// Such a desktop gets the same never-coming blink from the start, which shows the caret still.

#include <algorithm>
#include <cstdint>

#include "framework/core.hpp"

namespace corvane::framework::detail {

namespace {

// Half of it is WebKit's time between two blinks: some 12 days.
constexpr gint never_blinks_ms = G_MAXINT;
// GTK's own default, where a desktop says nothing.
constexpr gint default_timeout_s = 10;

struct caret_rest {
  GtkWidget* view = nullptr;
  GtkWidget* window = nullptr;      // the view's toplevel, held weakly: either may go first
  gint blink_ms = 1200;             // the user's blink, restored when the caret wakes
  gint timeout_s = default_timeout_s;
  bool resting = false;
  bool setting = false;             // the change to the settings is ours, not the desktop's
  std::int64_t last_input_us = 0;
  guint timer = 0;
  guint refocus = 0;                // the focus's return, due on the next turn of the main loop
};

GtkSettings* settings_of(caret_rest& r) { return gtk_widget_get_settings(r.view); }

void set_blink_time(caret_rest& r, gint ms) {
  r.setting = true;
  g_object_set(settings_of(r), "gtk-cursor-blink-time", ms, nullptr);
  r.setting = false;
}

gboolean on_timer(gpointer data);

void arm(caret_rest& r, std::int64_t due_in_us) {
  if (r.timer) return;
  const auto ms = static_cast<guint>(std::max<std::int64_t>(due_in_us / 1000, 1) + 1);
  r.timer = g_timeout_add(ms, on_timer, &r);
}

void send_focus(GtkWidget* view, bool in) {
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.in = in;
  if (GdkWindow* gdk = gtk_widget_get_window(view)) event->focus_change.window = GDK_WINDOW(g_object_ref(gdk));
  event->focus_change.send_event = TRUE;
  gtk_widget_send_focus_change(view, event);
  gdk_event_free(event);
}

bool holds_keyboard(GtkWidget* view) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  return GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top));
}

void rest(caret_rest& r) {
  r.resting = true;
  set_blink_time(r, never_blinks_ms);
  // The caret starts again, shown, with the new blink: only where it has the keyboard (elsewhere
  // it shows no caret, and the focus coming back starts it the same way). WebKit tells its page
  // of a focus change on its next turn of the main loop, the last state only, so the focus comes
  // back after that turn: at once, both would cancel out and the caret keep its pending blink.
  if (r.refocus || !gtk_widget_has_focus(r.view) || !holds_keyboard(r.view)) return;
  send_focus(r.view, false);
  r.refocus = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto& r = *static_cast<caret_rest*>(data);
        r.refocus = 0;
        if (holds_keyboard(r.view) && !gtk_widget_has_focus(r.view)) send_focus(r.view, true);
        return G_SOURCE_REMOVE;
      },
      &r);
}

gboolean on_timer(gpointer data) {
  auto& r = *static_cast<caret_rest*>(data);
  r.timer = 0;
  const std::int64_t idle = g_get_monotonic_time() - r.last_input_us;
  const std::int64_t timeout = std::int64_t{r.timeout_s} * G_USEC_PER_SEC;
  if (idle >= timeout)
    rest(r);
  else
    arm(r, timeout - idle);
  return G_SOURCE_REMOVE;
}

// A key, a click or the keyboard coming back: the caret blinks as the user set it, and rests
// again timeout_s after the last of them.
void wake(caret_rest& r) {
  r.last_input_us = g_get_monotonic_time();
  if (r.resting) {
    r.resting = false;
    set_blink_time(r, r.blink_ms);
  }
  arm(r, std::int64_t{r.timeout_s} * G_USEC_PER_SEC);
}

gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
  wake(*static_cast<caret_rest*>(data));
  return FALSE;
}

// The desktop changed the blink meanwhile: that is the user's blink from now on.
void on_blink_time_changed(GtkSettings* settings, GParamSpec*, gpointer data) {
  auto& r = *static_cast<caret_rest*>(data);
  if (r.setting) return;
  gint ms = 0;
  g_object_get(settings, "gtk-cursor-blink-time", &ms, nullptr);
  r.blink_ms = ms;
  if (r.resting) set_blink_time(r, never_blinks_ms);
}

void forget(gpointer data) {
  auto* r = static_cast<caret_rest*>(data);
  if (r->timer) g_source_remove(r->timer);
  if (r->refocus) g_source_remove(r->refocus);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_settings(r->view), r);
  if (r->window) {
    g_signal_handlers_disconnect_by_data(r->window, r);
    g_object_remove_weak_pointer(G_OBJECT(r->window), reinterpret_cast<gpointer*>(&r->window));
  }
  delete r;
}

}  // namespace

void rest_caret_when_idle(window_core& w) {
  if (!w.view) return;
  auto* r = new caret_rest;
  r->view = GTK_WIDGET(w.view);
  GtkSettings* settings = settings_of(*r);
  gboolean blinks = TRUE;
  gint timeout_s = default_timeout_s;
  g_object_get(settings, "gtk-cursor-blink", &blinks, "gtk-cursor-blink-time", &r->blink_ms,
               "gtk-cursor-blink-timeout", &timeout_s, nullptr);
  r->timeout_s = std::max(timeout_s, 1);
  g_object_set_data_full(G_OBJECT(w.view), "corvane-caret-rest", r, forget);
  if (!blinks) {
    // Still for good: never woken, and the blink WebKit reads stays on with no blink ever due.
    r->setting = true;
    g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", never_blinks_ms, nullptr);
    r->setting = false;
    return;
  }
  g_signal_connect(settings, "notify::gtk-cursor-blink-time", G_CALLBACK(on_blink_time_changed), r);
  g_signal_connect(w.view, "key-press-event", G_CALLBACK(on_input), r);
  g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_input), r);
  r->window = w.widget;
  g_object_add_weak_pointer(G_OBJECT(r->window), reinterpret_cast<gpointer*>(&r->window));
  g_signal_connect(w.widget, "focus-in-event", G_CALLBACK(on_input), r);
  wake(*r);
}

}  // namespace corvane::framework::detail
