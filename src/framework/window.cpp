#include "framework/window.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cmath>
#include <future>

#include "framework/core.hpp"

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

// The X11 input shape: which part of the window receives pointer events.
std::expected<void, std::string> shape_input(window_core& w, const pixel_rect* rect, bool everywhere) {
  auto gdk = realized(w);
  if (!gdk) return std::unexpected(gdk.error());
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(*gdk));
  Window xid = GDK_WINDOW_XID(*gdk);
  if (everywhere) {
    XShapeCombineMask(display, xid, ShapeInput, 0, 0, None, ShapeSet);
  } else if (!rect || rect->width <= 0 || rect->height <= 0) {
    XShapeCombineRectangles(display, xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  } else {
    XRectangle r{static_cast<short>(rect->x), static_cast<short>(rect->y),
                 static_cast<unsigned short>(rect->width), static_cast<unsigned short>(rect->height)};
    XShapeCombineRectangles(display, xid, ShapeInput, 0, 0, &r, 1, ShapeSet, Unsorted);
  }
  XFlush(display);
  return {};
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
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    return monitor_info{{area.x * scale, area.y * scale, area.width * scale, area.height * scale},
                        static_cast<double>(scale)};
  });
}

double window::scale_factor() const { return core_->scale.load(); }

std::expected<void, std::string> window::set_position(int x, int y) const {
  return on_ui<void>(*core_, [w = core_, x, y]() -> std::expected<void, std::string> {
    if (!w->widget) return std::unexpected(std::string("the window is gone"));
    // GTK places in logical pixels; X11 scales are whole numbers.
    int scale = std::max(1, gtk_widget_get_scale_factor(w->widget));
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

std::expected<void, std::string> window::focus() const {
  return on_ui<void>(*core_, [w = core_]() -> std::expected<void, std::string> {
    auto gdk = realized(*w);
    if (!gdk) return std::unexpected(gdk.error());
    // The server time lets the window manager treat this as the user's own request.
    gtk_window_present_with_time(GTK_WINDOW(w->widget), gdk_x11_get_server_time(*gdk));
    gdk_window_focus(*gdk, gdk_x11_get_server_time(*gdk));
    return {};
  });
}

std::expected<void, std::string> window::set_ignore_cursor_events(bool ignore) const {
  return on_ui<void>(*core_, [w = core_, ignore] { return shape_input(*w, nullptr, !ignore); });
}

std::expected<void, std::string> window::set_input_rect(const pixel_rect& rect) const {
  return on_ui<void>(*core_, [w = core_, rect] { return shape_input(*w, &rect, false); });
}

std::expected<unsigned long, std::string> window::native_handle() const {
  return on_ui<unsigned long>(*core_, [w = core_]() -> std::expected<unsigned long, std::string> {
    auto gdk = realized(*w);
    if (!gdk) return std::unexpected(gdk.error());
    return static_cast<unsigned long>(GDK_WINDOW_XID(*gdk));
  });
}

}  // namespace corvane::framework
