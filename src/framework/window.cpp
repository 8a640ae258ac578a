#include "framework/window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cmath>
#include <future>

#include "framework/core.hpp"
#include "framework/fitted_part.hpp"

namespace corvane::framework {
namespace {

using detail::window_core;

// Window operations touch GTK, which lives on the UI thread; other threads are carried there.
template <class T>
std::expected<T, std::string> on_ui(window_core& w, std::function<std::expected<T, std::string>()> fn) {
  auto app = w.app.lock();
  if (!app) return std::unexpected(std::string("the app has ended"));
  if (std::this_thread::get_id() == app->ui_thread) return fn();
  auto done = std::make_shared<std::promise<std::expected<T, std::string>>>();
  auto result = done->get_future();
  if (!app_handle(app).run_on_ui([fn = std::move(fn), done] { done->set_value(fn()); }))
    return std::unexpected(std::string("the app is closing"));
  app.reset();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return std::unexpected(std::string("the UI thread did not answer"));
  return result.get();
}

std::expected<GdkWindow*, std::string> realized(window_core& w) {
  if (!w.widget) return std::unexpected(std::string("the window is gone"));
  gtk_widget_realize(w.widget);
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  if (!gdk) return std::unexpected(std::string("the window has no native window"));
  return gdk;
}

bool on_x11(GdkWindow* gdk) { return GDK_IS_X11_DISPLAY(gdk_window_get_display(gdk)); }

// Elsewhere GDK sets the input region itself, in logical pixels.
void shape_input_region(GdkWindow* gdk, const std::vector<pixel_rect>* rects, int scale) {
  if (!rects) {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  for (const auto& r : *rects) {
    if (r.width <= 0 || r.height <= 0) continue;
    const auto [x, y, width, height] = detail::logical_outward(r, scale);
    const cairo_rectangle_int_t logical{x, y, width, height};
    cairo_region_union_rectangle(region, &logical);
  }
  gdk_window_input_shape_combine_region(gdk, region, 0, 0);
  cairo_region_destroy(region);
}

// The X11 input shape: which rectangles of the window receive pointer events (client-area
// physical pixels), or all of it.
void shape_x11_input(GdkWindow* gdk, const std::vector<pixel_rect>* rects) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  Window xid = GDK_WINDOW_XID(gdk);
  if (!rects) {
    XShapeCombineMask(display, xid, ShapeInput, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> shape;
    for (const auto& r : *rects)
      if (r.width > 0 && r.height > 0)
        shape.push_back({static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                         static_cast<unsigned short>(r.height)});
    XShapeCombineRectangles(display, xid, ShapeInput, 0, 0, shape.data(), static_cast<int>(shape.size()), ShapeSet,
                            Unsorted);
  }
  XFlush(display);
}

// rects in physical pixels of the window's frame; none: the whole window catches the mouse.
std::expected<void, std::string> set_input(window_core& w, std::optional<std::vector<pixel_rect>> rects) {
  w.input = rects;
  auto gdk = realized(w);
  if (!gdk) return std::unexpected(gdk.error());
  if (!on_x11(*gdk)) {
    shape_input_region(*gdk, rects ? &*rects : nullptr, std::max(1, w.scale.load()));
    return {};
  }
  // A window that fits its input region shows only that part of its frame: the shape, in the
  // window's own pixels, moves with it (for the desktops that do read it).
  if (w.clip) {
    const int scale = std::max(1, w.scale.load());
    const pixel_rect whole{0, 0, w.frame.width * scale, w.frame.height * scale};
    const auto part = fit_window(w, rects ? *rects : std::vector<pixel_rect>{whole});
    if (rects)
      for (auto& r : *rects) r.x -= part.x, r.y -= part.y;
  }
  shape_x11_input(*gdk, rects ? &*rects : nullptr);
  return {};
}

}  // namespace

void detail::restore_input_region(window_core& w) {
  if (auto gdk = realized(w); gdk && !on_x11(*gdk))
    shape_input_region(*gdk, w.input ? &*w.input : nullptr, std::max(1, w.scale.load()));
}

namespace {

monitor_info info_of(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  return monitor_info{{area.x * scale, area.y * scale, area.width * scale, area.height * scale},
                      static_cast<double>(scale)};
}

}  // namespace

const std::string& window::label() const { return core_->label; }

std::expected<std::optional<monitor_info>, std::string> window::primary_monitor() const {
  return on_ui<std::optional<monitor_info>>(*core_, [w = core_]() -> std::expected<std::optional<monitor_info>, std::string> {
    GdkDisplay* display = w->widget ? gtk_widget_get_display(w->widget) : gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::optional<monitor_info>();
    return info_of(monitor);
  });
}

std::expected<std::optional<monitor_info>, std::string> window::current_monitor() const {
  return on_ui<std::optional<monitor_info>>(*core_, [w = core_]() -> std::expected<std::optional<monitor_info>, std::string> {
    auto gdk = realized(*w);
    if (!gdk) return std::unexpected(gdk.error());
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk), *gdk);
    if (!monitor) return std::optional<monitor_info>();
    return info_of(monitor);
  });
}

double window::scale_factor() const { return core_->scale.load(); }

std::expected<void, std::string> window::set_position(int x, int y) const {
  return on_ui<void>(*core_, [w = core_, x, y]() -> std::expected<void, std::string> {
    if (!w->widget) return std::unexpected(std::string("the window is gone"));
    // The compositor places a layer surface by its anchors.
    if (w->layer_surface) return {};
    // GTK places in logical pixels; X11 scales are whole numbers.
    int scale = std::max(1, gtk_widget_get_scale_factor(w->widget));
    if (w->clip)
      place_frame(*w, x / scale, y / scale);
    else
      gtk_window_move(GTK_WINDOW(w->widget), x / scale, y / scale);
    return {};
  });
}

std::expected<pixel_rect, std::string> window::inner_rect() const {
  return on_ui<pixel_rect>(*core_, [w = core_]() -> std::expected<pixel_rect, std::string> {
    auto gdk = realized(*w);
    if (!gdk) return std::unexpected(gdk.error());
    int scale = gdk_window_get_scale_factor(*gdk), x = 0, y = 0;
    gdk_window_get_origin(*gdk, &x, &y);
    // A layer surface knows no position of its own: it sits centred at the top of its output.
    if (w->layer_surface)
      if (GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk), *gdk)) {
        GdkRectangle area;
        gdk_monitor_get_geometry(m, &area);
        x = area.x + (area.width - gdk_window_get_width(*gdk)) / 2;
        y = area.y;
      }
    // A window that fits its input region: the frame around the part it shows.
    if (w->clip) return pixel_rect{(x - w->shown.x) * scale, (y - w->shown.y) * scale, w->frame.width * scale,
                                   w->frame.height * scale};
    return pixel_rect{x * scale, y * scale, gdk_window_get_width(*gdk) * scale, gdk_window_get_height(*gdk) * scale};
  });
}

std::expected<void, std::string> window::show() const {
  return on_ui<void>(*core_, [w = core_]() -> std::expected<void, std::string> {
    if (!w->widget) return std::unexpected(std::string("the window is gone"));
    detail::show_when_page_speaks(*w);
    return {};
  });
}

// As a pager would for the user's own choice: a window manager with focus-stealing prevention
// (mutter) refuses an application's request older than the last key the user pressed anywhere,
// and keys typed while the request is on its way are exactly what the user means for the window
// asked for (the island they opened, the window they folded it back to).
namespace detail {

void activate_x11_window(GdkWindow* gdk, unsigned long xid, guint32 time) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = static_cast<long>(time);
  event.xclient.data.l[2] = static_cast<long>(GDK_WINDOW_XID(gdk));
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  keyboard_move_asked();
}

unsigned long active_x11_window(GdkWindow* gdk) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long active = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1)
    active = reinterpret_cast<unsigned long*>(data)[0];
  if (data) XFree(data);
  return active;
}

}  // namespace detail

namespace {

// With no window manager nobody answers _NET_ACTIVE_WINDOW: the X focus is set directly, and
// given back directly.
bool has_window_manager(GdkWindow* gdk) {
  return gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk), gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

// The server's focus, and whether it is this window's own (its toplevel or a window inside it).
std::pair<Window, bool> x_focus_of(GdkWindow* gdk) {
  GdkDisplay* display = gdk_window_get_display(gdk);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revert);
  if (focus == None || focus == PointerRoot) return {focus, false};
  GdkWindow* found = gdk_x11_window_lookup_for_display(display, focus);
  return {focus, found && gdk_window_get_toplevel(found) == gdk};
}

// The X focus now, when it is somewhere other than this window: where to set it back.
void remember_x_focus(window_core& w, GdkWindow* gdk) {
  w.x_focus_set = true;
  const auto [focus, own] = x_focus_of(gdk);
  if (own) return;
  w.x_focus_from = focus == None || focus == PointerRoot ? 0 : focus;
}

// Without a window manager the focus stays on a window until someone moves it: a folded island
// that only stopped counting itself active would keep every key. Only a focus this window still
// holds is moved, so a window the user went to meanwhile keeps it; one that has gone since leaves
// keys following the pointer.
void give_x_focus_back(window_core& w, GdkWindow* gdk) {
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Window back = std::exchange(w.x_focus_from, 0);
  if (!x_focus_of(gdk).second) return;
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(x, back != 0 ? back : PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
  XFlush(x);
}

std::expected<void, std::string> focus_now(window_core& w, const std::string& activation_token,
                                           const std::string& startup_id) {
  auto gdk = realized(w);
  if (!gdk) return std::unexpected(gdk.error());
  GdkDisplay* display = gdk_window_get_display(*gdk);
  if (w.layer_surface) {
    focus_layer_surface(w);
    // Where the compositor activates a layer surface from a token (KWin) the keyboard comes
    // with it at once; where it does not (sway) the token is simply dropped.
    if (!activation_token.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
      gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
      gdk_window_focus(*gdk, GDK_CURRENT_TIME);
    }
    return {};
  }
  if (!on_x11(*gdk)) {
    if (!activation_token.empty() && GDK_IS_WAYLAND_DISPLAY(display))
      gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
    gtk_window_present(GTK_WINDOW(w.widget));
    return {};
  }
  // The server time lets the window manager treat this as the user's own request: it is never
  // older than the last key the user pressed elsewhere, which a launch's own timestamp can be
  // (keys typed while the launch started), and then the window manager would refuse.
  const guint32 now = gdk_x11_get_server_time(*gdk);
  if (w.clip) {
    focus_fitted(w, now);
  } else {
    if (!has_window_manager(*gdk))
      remember_x_focus(w, *gdk);
    else if (!gtk_window_is_active(GTK_WINDOW(w.widget)))
      if (auto from = detail::active_x11_window(*gdk); from != GDK_WINDOW_XID(*gdk)) w.keyboard_from = from;
    // Sent before the request, so the window manager reads it first.
    gtk_window_set_accept_focus(GTK_WINDOW(w.widget), TRUE);
    gtk_window_present_with_time(GTK_WINDOW(w.widget), now);
    gdk_window_focus(*gdk, now);
    if (has_window_manager(*gdk)) detail::keyboard_move_asked();
  }
  // The launcher's busy pointer and the desktop's "starting" feedback end here: this launch is
  // done, handed to the window that answers it.
  if (!startup_id.empty()) gdk_notify_startup_complete_with_id(startup_id.c_str());
  return {};
}

// A plain X11 window gives the keyboard back to the window it took it from, when that still
// exists; the window manager keeps it where it is otherwise. Not holding it yet, it keeps that
// window in mind: a focus it asked for can still come, and is then given back there.
void release_x11_keyboard(window_core& w) {
  if (w.layer_surface || w.clip || !w.widget) return;
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  // The server's focus, not GTK's view of it: a key grab (the toggle shortcut itself) makes the
  // window count as inactive while it still holds the focus.
  if (std::exchange(w.x_focus_set, false) && gdk && on_x11(gdk)) {
    give_x_focus_back(w, gdk);
    return;
  }
  if (!gtk_window_is_active(GTK_WINDOW(w.widget))) return;
  const auto back = std::exchange(w.keyboard_from, 0);
  if (!gdk || !on_x11(gdk) || back == 0) return;
  detail::activate_x11_window(gdk, back, gdk_x11_get_server_time(gdk));
}

// A window manager gives a dock, or a window that asked for no focus on map, no keyboard for a
// click (mutter, openbox): a press asks for it as the user's own request, with the press's time.
gboolean take_keyboard_on_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto& w = *static_cast<window_core*>(data);
  if (e->type != GDK_BUTTON_PRESS || !w.press_takes_keyboard || !w.widget || gtk_window_is_active(GTK_WINDOW(w.widget)))
    return FALSE;
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  if (!gdk || !on_x11(gdk)) return FALSE;
  if (!has_window_manager(gdk)) {
    // No window manager: the focus is set directly.
    remember_x_focus(w, gdk);
    gdk_window_focus(gdk, e->time);
    return FALSE;
  }
  if (auto from = detail::active_x11_window(gdk); from != GDK_WINDOW_XID(gdk)) w.keyboard_from = from;
  detail::activate_x11_window(gdk, GDK_WINDOW_XID(gdk), e->time);
  return FALSE;
}

}  // namespace

std::expected<void, std::string> window::focus() const { return focus_for_launch({}, {}); }

std::expected<void, std::string> window::focus_for_launch(std::string activation_token, std::string startup_id) const {
  return on_ui<void>(*core_, [w = core_, token = std::move(activation_token), id = std::move(startup_id)] {
    return focus_now(*w, token, id);
  });
}

void detail::watch_presses_for_keyboard(window_core& w) {
  if (!w.layer_surface && !w.clip && w.view)
    g_signal_connect(w.view, "button-press-event", G_CALLBACK(take_keyboard_on_press), &w);
}

std::expected<void, std::string> window::set_press_takes_keyboard(bool takes) const {
  return on_ui<void>(*core_, [w = core_, takes]() -> std::expected<void, std::string> {
    w->press_takes_keyboard = takes;
    // Nor does the window manager give it the keyboard for a click meanwhile (mutter does, to a
    // window that takes focus): asking for it says it takes focus again (focus_now).
    if (w->widget && !w->layer_surface && !w->clip) gtk_window_set_accept_focus(GTK_WINDOW(w->widget), takes);
    return {};
  });
}

std::expected<void, std::string> window::keyboard_back_to(std::uint64_t native) const {
  return on_ui<void>(*core_, [w = core_, native]() -> std::expected<void, std::string> {
    if (w->keyboard_from == 0) w->keyboard_from = native;
    return {};
  });
}

std::uint64_t window::keyboard_taken_from() const {
  auto from = on_ui<unsigned long>(*core_, [w = core_]() -> std::expected<unsigned long, std::string> { return w->keyboard_from; });
  return from ? *from : 0;
}

std::expected<void, std::string> window::end_launch_feedback(std::string startup_id) const {
  if (startup_id.empty()) return {};
  return on_ui<void>(*core_, [w = core_, id = std::move(startup_id)]() -> std::expected<void, std::string> {
    auto gdk = realized(*w);
    if (!gdk) return std::unexpected(gdk.error());
    if (on_x11(*gdk)) gdk_notify_startup_complete_with_id(id.c_str());
    return {};
  });
}

std::expected<void, std::string> window::set_ignore_cursor_events(bool ignore) const {
  return on_ui<void>(*core_, [w = core_, ignore] {
    return set_input(*w, ignore ? std::optional(std::vector<pixel_rect>()) : std::nullopt);
  });
}

std::expected<void, std::string> window::set_input_rect(const pixel_rect& rect) const {
  return on_ui<void>(*core_, [w = core_, rect] { return set_input(*w, std::vector<pixel_rect>{rect}); });
}

std::expected<void, std::string> window::set_input_rects(std::vector<pixel_rect> rects, bool takes_keyboard) const {
  return on_ui<void>(*core_, [w = core_, rects = std::move(rects), takes_keyboard]() mutable {
    w->takes_keyboard = takes_keyboard;
    return set_input(*w, std::move(rects));
  });
}

bool window::is_layer_surface() const { return core_->layer_surface; }

bool window::fits_input_region() const { return core_->clip != nullptr; }

std::expected<void, std::string> window::set_page_drawn(bool drawn) const {
  auto painted = std::make_shared<std::promise<void>>();
  auto done = painted->get_future();
  auto asked = on_ui<void>(*core_, [w = core_, drawn, painted]() -> std::expected<void, std::string> {
    draw_page(*w, drawn, [painted] { painted->set_value(); });
    return {};
  });
  if (!asked) return asked;
  // A window the compositor does not show gets no new frame: the grab goes on after a second.
  if (done.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
    return std::unexpected(std::string("the window did not repaint"));
  return {};
}

std::expected<void, std::string> window::release_keyboard() const {
  return on_ui<void>(*core_, [w = core_]() -> std::expected<void, std::string> {
    release_layer_keyboard(*w);
    release_fitted_keyboard(*w);
    release_x11_keyboard(*w);
    return {};
  });
}

bool window::hand_back_keyboard(std::chrono::milliseconds deadline) const {
  // The window knows it has lost the keyboard once the compositor's leave has come: is-active.
  const auto still_has_it = [this] {
    auto held = on_ui<bool>(*core_, [w = core_]() -> std::expected<bool, std::string> {
      return w->widget && gtk_window_is_active(GTK_WINDOW(w->widget));
    });
    return held && *held;
  };
  if (!release_keyboard()) return !still_has_it();
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (still_has_it()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::pair<int, int> window::size() const {
  const int scale = core_->scale.load();
  return {core_->width.load() * scale, core_->height.load() * scale};
}

void window::on_pointer(std::function<void(const pointer_event&)> fn) const {
  (void)on_ui<void>(*core_, [w = core_, fn = std::move(fn)]() -> std::expected<void, std::string> {
    w->pointer_watchers.push_back(fn);
    return {};
  });
}

std::expected<unsigned long, std::string> window::native_handle() const {
  return on_ui<unsigned long>(*core_, [w = core_]() -> std::expected<unsigned long, std::string> {
    auto gdk = realized(*w);
    if (!gdk) return std::unexpected(gdk.error());
    if (!on_x11(*gdk)) return std::unexpected(std::string("the window is not an X11 window"));
    return static_cast<unsigned long>(GDK_WINDOW_XID(*gdk));
  });
}

}  // namespace corvane::framework
