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
#include <utility>

#include <X11/Xlib.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>

#include "base/log.hpp"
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
  if (e->type == GDK_BUTTON_PRESS && w.widget && !gtk_window_is_active(GTK_WINDOW(w.widget))) focus_fitted(w, e->time);
  return FALSE;
}

// The height of a bar along the top edge of the monitor that the work area leaves out there
// (GNOME Shell's top bar, drawn over every managed window, a dock too); 0 where there is none.
int top_bar_height(GtkWidget* widget, int x, int y) {
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gtk_widget_get_display(widget), x, y);
  if (!monitor) return 0;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  return y == area.y && work.y > area.y && work.y < area.y + area.height / 4 ? work.y - area.y : 0;
}

// The strip over the bar reports the pointer as on the frame's top row, where on a desktop
// without the bar the open island's top would be: resting there keeps the island open as it
// does elsewhere, and moving down from it reaches the island.
void tell_from_strip(window_core& w, pointer_event::kind what, double x) {
  const double scale = w.scale.load();
  tell_pointer(w, {what, (x + w.shown.x) * scale, 0});
}

gboolean strip_crossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  tell_from_strip(*static_cast<window_core*>(data),
                  e->type == GDK_ENTER_NOTIFY ? pointer_event::kind::enter : pointer_event::kind::leave, e->x);
  return FALSE;
}

gboolean strip_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  tell_from_strip(*static_cast<window_core*>(data), pointer_event::kind::motion, e->x);
  return FALSE;
}

gboolean strip_button(GtkWidget*, GdkEventButton* e, gpointer data) {
  if (e->button == GDK_BUTTON_PRIMARY && (e->type == GDK_BUTTON_PRESS || e->type == GDK_BUTTON_RELEASE))
    tell_from_strip(*static_cast<window_core*>(data),
                    e->type == GDK_BUTTON_PRESS ? pointer_event::kind::press : pointer_event::kind::release, e->x);
  return FALSE;
}

gboolean clear_strip(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

// An unmanaged window over the bar that draws nothing (the compositor blends it away) and
// catches the pointer above the open island.
GtkWidget* make_strip(window_core& w) {
  GtkWidget* strip = gtk_window_new(GTK_WINDOW_POPUP);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(strip))) gtk_widget_set_visual(strip, visual);
  gtk_widget_set_app_paintable(strip, TRUE);
  gtk_widget_add_events(strip, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(strip, "draw", G_CALLBACK(clear_strip), nullptr);
  g_signal_connect(strip, "enter-notify-event", G_CALLBACK(strip_crossing), &w);
  g_signal_connect(strip, "leave-notify-event", G_CALLBACK(strip_crossing), &w);
  g_signal_connect(strip, "motion-notify-event", G_CALLBACK(strip_motion), &w);
  g_signal_connect(strip, "button-press-event", G_CALLBACK(strip_button), &w);
  g_signal_connect(strip, "button-release-event", G_CALLBACK(strip_button), &w);
  return strip;
}

// The strip lies over the bar above the open island while the island hangs below the bar.
void sync_strip(window_core& w) {
  const bool wanted = w.bar > 0 && !w.over_bar && w.widget && gtk_widget_get_mapped(w.widget);
  if (!wanted) {
    if (w.bar_strip) gtk_widget_hide(w.bar_strip);
    return;
  }
  if (!w.bar_strip) w.bar_strip = make_strip(w);
  gtk_window_resize(GTK_WINDOW(w.bar_strip), w.shown.width, w.bar);
  gtk_window_move(GTK_WINDOW(w.bar_strip), w.frame.x + w.shown.x, w.frame.y);
  gtk_widget_show(w.bar_strip);
}

// Puts the window where its part of the frame lies: at the frame's top over the bar, else below
// the bar. GTK moves a window it has mapped before only while it is mapped.
void move_part(window_core& w) {
  const int top = w.frame.y + (w.over_bar ? 0 : w.bar);
  w.wanted = {w.frame.x + w.shown.x, top + w.shown.y};
  gtk_window_move(GTK_WINDOW(w.widget), w.wanted.x, w.wanted.y);
  sync_strip(w);
}

// Puts an unmanaged window where its part lies, at the part's size, at once. GDK skips a move to
// where it believes the window is already, which it takes from the moves it asked for, whether
// the window manager made them or not. And GTK, having asked the window manager for a size while
// the window was managed, leaves the size alone until an answer comes, which a busy window
// manager sends only after the window has gone unmanaged, if at all: a busy mutter even carries
// the request out then, on the unmanaged window, moving and growing it.
void place_unmanaged(window_core& w, GdkWindow* gdk) {
  const int scale = std::max(1, w.scale.load());
  XMoveResizeWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), w.wanted.x * scale, w.wanted.y * scale,
                    static_cast<unsigned>(w.shown.width * scale), static_cast<unsigned>(w.shown.height * scale));
}

// Whether the X window has the part's size.
bool sized(const window_core& w, GdkWindow* gdk) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &root, &x, &y, &width, &height, &border, &depth))
    return true;
  const int scale = std::max(1, w.scale.load());
  return static_cast<int>(width) == w.shown.width * scale && static_cast<int>(height) == w.shown.height * scale;
}

// mutter moves the X focus first and the Wayland keyboard with the active window, which it names
// on the root once it has taken the X focus in: between the two, and whenever the window took the
// X focus while mapped again over the bar (an unmanaged window never gets the keyboard, and
// mutter gives it back to the window the user was in), keys still go elsewhere. So the window's
// listeners (the page, the log a user lines keys up with) hear that it holds the keyboard only
// when all three agree; a focus it was waiting for is then done. A window manager that names no
// active window leaves the X focus to go by.
void tell_keyboard(window_core& w) {
  const bool named = w.wm_active || !w.widget ||
                     !gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(w.widget),
                                                          gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
  const bool holds = w.x_focus && named && !w.over_bar;
  if (holds == w.keyboard_told) return;
  w.keyboard_told = holds;
  if (holds) w.focus_wanted = w.focus_asked = false;
  emit_window_event(w, {holds ? window_event::kind::focused : window_event::kind::unfocused, {}, 0, 0});
}

GdkFilterReturn on_window_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* e = static_cast<const XEvent*>(native);
  if (e->type == MapNotify) static_cast<window_core*>(data)->last_map = e->xmap.serial;
  return GDK_FILTER_CONTINUE;
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* e = static_cast<const XEvent*>(native);
  auto& w = *static_cast<window_core*>(data);
  GdkWindow* gdk = w.widget ? gtk_widget_get_window(w.widget) : nullptr;
  if (e->type != PropertyNotify || !gdk ||
      e->xproperty.atom != gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk), "_NET_ACTIVE_WINDOW"))
    return GDK_FILTER_CONTINUE;
  w.wm_active = active_x11_window(gdk) == GDK_WINDOW_XID(gdk);
  tell_keyboard(w);
  return GDK_FILTER_CONTINUE;
}

// A managed mapping is done once the window manager has mapped the window, which an earlier
// mapping's map can be taken for: mapped again unmanaged a moment before, the window's map from
// that (which the X server sends at once) can come after the new mapping was asked for, and a
// focus asked for then reaches a window mutter has not even mapped yet, its keys going nowhere.
// Every event carries the number of the last request of ours the X server had handled: the map
// that answers this mapping comes after it handled the map request, an earlier one before.
void await_map(window_core& w, GdkWindow* gdk) {
  w.awaiting_map = true;
  w.map_request = NextRequest(GDK_WINDOW_XDISPLAY(gdk));
}

// Maps the window again, managed or not, where its part lies. An unmanaged window moves without
// asking the window manager, so it is moved unmanaged and then mapped: a window manager that
// takes a window's place only from where it is when mapped (weston's) puts it there too.
// below_gtk: unmapped and mapped below GTK, which would otherwise ask the window manager for its
// own idea of the place on the way (weston's takes that one).
void map_again(window_core& w, bool over, bool below_gtk) {
  w.over_bar = over;
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  if (!gdk) return;
  const bool mapped = gtk_widget_get_mapped(w.widget);
  if (mapped) {
    // The focus loss this causes is not a press elsewhere.
    if (gtk_window_is_active(GTK_WINDOW(w.widget))) w.keyboard_released = true;
    below_gtk ? gdk_window_hide(gdk) : gtk_widget_hide(w.widget);
  }
  gdk_window_set_override_redirect(gdk, TRUE);
  move_part(w);
  place_unmanaged(w, gdk);
  gdk_window_set_override_redirect(gdk, over);
  if (mapped) {
    if (!over) await_map(w, gdk);
    else w.awaiting_map = false;
    below_gtk ? gdk_window_show(gdk) : gtk_widget_show(w.widget);
  }
  sync_strip(w);
  tell_keyboard(w);
}

bool same(GdkPoint a, GdkPoint b) { return a.x == b.x && a.y == b.y; }

// Once the window's moves have been answered: where it is not where its part lies, it goes there.
// GTK, resizing a window it mapped again, can send it back to the place it last asked for itself;
// an unmanaged window is simply put in place again, at its part's size. weston's window manager
// takes a window's place from where it is when it is mapped and ignores every move asked for
// afterwards (it put the island at the screen's top-left): a managed window is mapped again in
// place, a few times at most for each place.
gboolean check_placement(gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  w.placement_check = 0;
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  if (!gdk || !gtk_widget_get_mapped(w.widget)) return G_SOURCE_REMOVE;
  GdkPoint at{0, 0};
  gdk_window_get_origin(gdk, &at.x, &at.y);
  // Unmanaged, the window is also only as large as its part: larger, its see-through rest would
  // catch the clicks meant for the windows below.
  if (same(at, w.wanted) && (!w.over_bar || sized(w, gdk))) {
    w.remapped_for = {-1, -1};
    return G_SOURCE_REMOVE;
  }
  if (w.over_bar) {
    place_unmanaged(w, gdk);
    return G_SOURCE_REMOVE;
  }
  // Mapped again under a file drag, the window would lose it.
  if (w.dragging || w.pending_leave) return G_SOURCE_REMOVE;
  // Mapped again, a window that holds the keyboard would lose it to the window below, with the
  // keys typed meanwhile (a busy mutter that has not moved the growing island yet): it is looked
  // at again for as long as it keeps the keyboard. Held, not merely the X focus: mutter can leave
  // that in a window whose keyboard went back to a Wayland one, and such a window, opened again
  // by the pointer, would never be put in its place.
  if (w.keyboard_told) {
    w.placement_check = g_timeout_add(300, check_placement, &w);
    return G_SOURCE_REMOVE;
  }
  if (!same(w.remapped_for, w.wanted)) w.remapped_for = w.wanted, w.remaps = 0;
  // weston shows a newly mapped window where it was mapped on its first frame, but moves the X
  // window there only on a later frame: one that draws nothing new after it is mapped (a folded
  // island, when the machine was slow enough for its first frame to hold everything) stays, to
  // X, where it was, and so to every pointer and every look at it. Drawn again, it is moved.
  const bool draw = w.remaps > 0 && !w.drawn_again;
  // On a busy machine weston can still take the place from before the new mapping, and say
  // nothing of it: the place is looked at again whether or not an answer comes, later after each
  // try, and a window manager that never takes it is left alone after a few tries.
  // Said, since a window left elsewhere is all a user sees of it.
  log_fixed(fmt::format("placement: the window is at ({}, {}), not ({}, {}); {}", at.x, at.y, w.wanted.x, w.wanted.y,
                        draw              ? fmt::format("drawn again after try {}", w.remaps)
                        : w.remaps < 5    ? fmt::format("mapped again, try {} of 5", w.remaps + 1)
                                          : "left there"));
  if (draw) {
    w.drawn_again = true;
    gtk_widget_queue_draw(w.widget);
    w.placement_check = g_timeout_add(300u << (w.remaps - 1), check_placement, &w);
    return G_SOURCE_REMOVE;
  }
  if (w.remaps >= 5) return G_SOURCE_REMOVE;
  // Unmapped, the window loses a focus the window manager had not given yet (a busy mutter that
  // has not moved the opening island either): it is asked for again once mapped.
  if (std::exchange(w.focus_asked, false)) w.focus_wanted = true;
  map_again(w, false, true);
  w.drawn_again = false;
  w.placement_check = g_timeout_add(300u << w.remaps++, check_placement, &w);
  return G_SOURCE_REMOVE;
}

// Checked once the answers to the moves have come. A look already waiting after a new mapping for
// the same place keeps its later time: the answers to that mapping come at once, and a busy weston
// that takes the place only later would otherwise see every try used up within a second.
gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (w.placement_check && w.remaps > 0 && same(w.remapped_for, w.wanted)) return FALSE;
  if (w.placement_check) g_source_remove(w.placement_check);
  w.placement_check = g_timeout_add(150, check_placement, &w);
  return FALSE;
}

// GNOME Shell draws its top bar over every managed window and below unmanaged ones, which the
// window manager never gives the keyboard: the folded island lies over the bar unmanaged, where
// resting the pointer on the screen's top edge finds it, and the open island, which needs the
// keyboard, is a managed dock, hanging from the bar. X takes a window as managed or not when it
// is mapped, so the window is mapped again.
// A focus asked for meanwhile waits for the new mapping (on_map).
void lie_over_bar(window_core& w, bool over) {
  map_again(w, over, false);
  if (over) w.focus_wanted = w.focus_asked = false;
}

// mutter hands the keyboard of an XWayland window over only once it has the window's Wayland
// surface, which it learns of only after it has mapped the window: a focus it grants sooner moves
// the X focus (GTK then says the window is active) while the keys go nowhere, or stay with the
// window the user was in. So the focus asked for while the window was being mapped again is
// asked for once the map has come back from the window manager.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (w.awaiting_map && w.last_map < w.map_request) return FALSE;
  w.awaiting_map = false;
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  if (!w.over_bar && std::exchange(w.focus_wanted, false) && gdk) {
    activate_x11_window(gdk, GDK_WINDOW_XID(gdk), gdk_x11_get_server_time(gdk));
    w.focus_asked = !w.keyboard_told;
  }
  return FALSE;
}

// Over the bar or below it, mapped again only when that changes.
void place_part(window_core& w, bool over) {
  if (over != w.over_bar)
    lie_over_bar(w, over);
  else
    move_part(w);
}

void on_map_change(GtkWidget* widget, gpointer data) {
  sync_strip(*static_cast<window_core*>(data));
  if (gtk_widget_get_mapped(widget)) on_configure(widget, nullptr, data);
}

// GTK makes a top-level window managed when it realizes it. The root's property changes (added
// to what this client already hears there) say which window the window manager made active.
void on_realize(GtkWidget* widget, gpointer data) {
  if (static_cast<window_core*>(data)->over_bar) gdk_window_set_override_redirect(gtk_widget_get_window(widget), TRUE);
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
  Display* display = GDK_WINDOW_XDISPLAY(root);
  XWindowAttributes attrs;
  if (XGetWindowAttributes(display, GDK_WINDOW_XID(root), &attrs))
    XSelectInput(display, GDK_WINDOW_XID(root), attrs.your_event_mask | PropertyChangeMask);
  gdk_window_add_filter(root, on_root_event, data);
  gdk_window_add_filter(gtk_widget_get_window(widget), on_window_event, data);
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  gdk_window_remove_filter(gdk_screen_get_root_window(gtk_widget_get_screen(widget)), on_root_event, data);
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_remove_filter(gdk, on_window_event, data);
  if (w.placement_check) g_source_remove(std::exchange(w.placement_check, 0));
  if (w.bar_strip) gtk_widget_destroy(std::exchange(w.bar_strip, nullptr));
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
  g_signal_connect_after(w.widget, "map", G_CALLBACK(on_map_change), &w);
  g_signal_connect_after(w.widget, "unmap", G_CALLBACK(on_map_change), &w);
  g_signal_connect(w.widget, "map-event", G_CALLBACK(on_map), &w);
  g_signal_connect_after(w.widget, "realize", G_CALLBACK(on_realize), &w);
  g_signal_connect(w.widget, "destroy", G_CALLBACK(on_destroy), &w);
  g_signal_connect(w.widget, "configure-event", G_CALLBACK(on_configure), &w);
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

// Whether the window lies over the bar showing its part: while it takes no keyboard (the folded
// island, whatever pill it shows) or shows no more than fits in the bar, and while a file drag
// that came to it there goes on (the window grows to the whole frame for it): moved under the
// drag, the window would lose it.
bool lies_over_bar(const window_core& w) {
  const bool whole = w.shown.width == w.frame.width && w.shown.height == w.frame.height;
  return w.bar > 0 && (!w.takes_keyboard || w.shown.height <= w.bar || (w.over_bar && (w.dragging || whole)));
}

pixel_rect fit_window(window_core& w, const std::vector<pixel_rect>& rects) {
  const int scale = std::max(1, w.scale.load());
  const auto [x, y, width, height] = fitted_part(rects, scale, w.frame.width, w.frame.height);
  const GdkRectangle part{x, y, width, height};
  const bool resized = part.x != w.shown.x || part.width != w.shown.width || part.height != w.shown.height;
  if (resized) {
    w.shown = part;
    w.resized_at = g_get_monotonic_time();
    gtk_layout_move(GTK_LAYOUT(w.clip), GTK_WIDGET(w.view), -part.x, 0);
    gtk_widget_set_size_request(GTK_WIDGET(w.view), w.frame.width, part.height);
    // The window cannot be resized by the user, so it takes the size its content asks for.
    gtk_widget_set_size_request(w.clip, part.width, part.height);
  }
  if (const bool over = lies_over_bar(w); resized || over != w.over_bar) place_part(w, over);
  return {part.x * scale, part.y * scale, part.width * scale, part.height * scale};
}

void place_frame(window_core& w, int x, int y) {
  w.frame.x = x;
  w.frame.y = y;
  w.bar = top_bar_height(w.widget, x, y);
  place_part(w, lies_over_bar(w));
}

void focus_fitted(window_core& w, guint32 time) {
  keyboard_move_asked();
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  if (w.over_bar || w.awaiting_map || !gdk || !gtk_widget_get_mapped(w.widget)) {
    w.focus_wanted = true;
    return;
  }
  gdk_window_focus(gdk, time);
  w.focus_asked = !w.keyboard_told;
}

void release_fitted_keyboard(window_core& w) {
  if (!w.clip) return;
  // A focus still on its way would take the keyboard back after it was let go.
  w.focus_wanted = w.focus_asked = false;
  if (!w.widget || !gtk_widget_get_visible(w.widget) || !gtk_window_is_active(GTK_WINDOW(w.widget))) return;
  // mutter hands the focus back (to the window the user last worked in, Wayland or X11) only when
  // the focused window goes away: an X client cannot name a Wayland window, and setting the X
  // focus to none or the root leaves the keyboard nowhere. Mapped again at once, the dock takes
  // no focus; the focus loss this causes is not a press elsewhere.
  w.keyboard_released = true;
  gtk_widget_hide(w.widget);
  move_part(w);
  if (GdkWindow* gdk = gtk_widget_get_window(w.widget)) await_map(w, gdk);
  gtk_widget_show(w.widget);
}

void fitted_focus_changed(window_core& w, bool in) {
  w.x_focus = in;
  // The window manager may have named the window before its focus came.
  if (in)
    if (GdkWindow* gdk = gtk_widget_get_window(w.widget)) w.wm_active = active_x11_window(gdk) == GDK_WINDOW_XID(gdk);
  tell_keyboard(w);
}

}  // namespace corvane::framework::detail
