#include "platform/linux/paths.hpp"
#include "platform/linux/x11/x_display.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace corvane::platform {
namespace {

struct image_deleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using image_ptr = std::unique_ptr<XImage, image_deleter>;

struct rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

rect intersect(const rect& a, const rect& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The monitor holding the point, else the one nearest to it; the whole screen without RandR.
std::optional<rect> monitor_at(Display* d, Window root, int px, int py) {
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &count);
  std::optional<rect> best;
  long long best_distance = 0;
  for (int i = 0; i < count; ++i) {
    rect r{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
    long long dx = px < r.x ? r.x - px : px >= r.x + r.w ? px - (r.x + r.w - 1) : 0;
    long long dy = py < r.y ? r.y - py : py >= r.y + r.h ? py - (r.y + r.h - 1) : 0;
    long long distance = dx * dx + dy * dy;
    if (!best || distance < best_distance) {
      best = r;
      best_distance = distance;
    }
  }
  if (monitors) XRRFreeMonitors(monitors);
  if (!best) {
    Screen* screen = DefaultScreenOfDisplay(d);
    if (!screen) return std::nullopt;
    best = rect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
  }
  return best;
}

struct channel {
  unsigned long mask;
  int shift;
  unsigned long max;
  explicit channel(unsigned long m)
      : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? (m >> std::countr_zero(m)) : 1) {}
  std::uint8_t read(unsigned long pixel) const {
    unsigned long v = (pixel & mask) >> shift;
    return max == 255 ? static_cast<std::uint8_t>(v) : static_cast<std::uint8_t>(v * 255 / max);
  }
};

// Paints `image` (whose top-left lies at `origin` in the picture's coordinates) into the RGB
// picture. A 32-bit window is blended over what is already there by its (premultiplied) alpha.
void paint(ScreenPixels& out, XImage* image, int ox, int oy, const Visual* visual, int depth) {
  channel r(visual->red_mask), g(visual->green_mask), b(visual->blue_mask);
  bool has_alpha = depth == 32;
  unsigned long alpha_mask = has_alpha ? ~(visual->red_mask | visual->green_mask | visual->blue_mask) & 0xFFFFFFFFul : 0;
  channel a(alpha_mask);
  // The usual screen format: 32 bits a pixel in host order, 8 bits a colour, no alpha. Read
  // directly; XGetPixel per pixel costs several times the rest of the capture.
  if (!has_alpha && image->bits_per_pixel == 32 && image->byte_order == LSBFirst && r.max == 255 && g.max == 255 &&
      b.max == 255 && std::endian::native == std::endian::little) {
    for (int y = 0; y < image->height; ++y) {
      int ty = oy + y;
      if (ty < 0 || ty >= out.height) continue;
      const auto* row = reinterpret_cast<const unsigned char*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      for (int x = 0; x < image->width; ++x) {
        int tx = ox + x;
        if (tx < 0 || tx >= out.width) continue;
        std::uint32_t pixel;
        std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, 4);
        std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(ty) * out.width + tx) * 3];
        p[0] = r.read(pixel), p[1] = g.read(pixel), p[2] = b.read(pixel);
      }
    }
    return;
  }
  for (int y = 0; y < image->height; ++y) {
    int ty = oy + y;
    if (ty < 0 || ty >= out.height) continue;
    for (int x = 0; x < image->width; ++x) {
      int tx = ox + x;
      if (tx < 0 || tx >= out.width) continue;
      unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(ty) * out.width + tx) * 3];
      if (!has_alpha) {
        p[0] = r.read(pixel), p[1] = g.read(pixel), p[2] = b.read(pixel);
        continue;
      }
      unsigned keep = 255 - a.read(pixel);
      p[0] = static_cast<std::uint8_t>(std::min(255u, r.read(pixel) + p[0] * keep / 255));
      p[1] = static_cast<std::uint8_t>(std::min(255u, g.read(pixel) + p[1] * keep / 255));
      p[2] = static_cast<std::uint8_t>(std::min(255u, b.read(pixel) + p[2] * keep / 255));
    }
  }
}

// The child of the root that holds `window` (its frame when a window manager reparented it).
std::optional<Window> top_level_of(Display* d, Window root, Window window) {
  for (int guard = 0; guard < 64; ++guard) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, window, &r, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == root) return window;
    if (parent == 0) return std::nullopt;
    window = parent;
  }
  return std::nullopt;
}

// A window to repaint the left-out area from: where it lies and what of it is needed.
struct layer {
  Window window;
  rect outer;  // border included, as its pixmap is
  rect area;   // the part inside the left-out area, screen coordinates
  Visual* visual;
  int depth;
};

// Whether a compositing manager runs on the default screen; it keeps every window's content.
bool compositor_running(Display* d) {
  std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != 0;
}

// What each layer shows over its area whatever covers it, read from its own pixmap, which the
// Composite extension keeps for a redirected window. A compositing manager already redirects
// every window; otherwise the layers are redirected here for a moment (automatic redirection,
// so the server goes on drawing them on screen as before) and given a moment to repaint what
// the left-out window hid, then put back.
std::vector<image_ptr> layer_contents(Display* d, const std::vector<layer>& layers) {
  for (const auto& l : layers) XCompositeRedirectWindow(d, l.window, CompositeRedirectAutomatic);
  XSync(d, False);
  if (!compositor_running(d)) std::this_thread::sleep_for(std::chrono::milliseconds(60));
  std::vector<image_ptr> images;
  for (const auto& l : layers) {
    last_x_error = 0;
    Pixmap pixmap = XCompositeNameWindowPixmap(d, l.window);
    XSync(d, False);
    image_ptr image;
    if (last_x_error == 0 && pixmap)
      image.reset(XGetImage(d, pixmap, l.area.x - l.outer.x, l.area.y - l.outer.y, static_cast<unsigned>(l.area.w),
                            static_cast<unsigned>(l.area.h), AllPlanes, ZPixmap));
    if (pixmap) XFreePixmap(d, pixmap);
    images.push_back(std::move(image));
  }
  for (const auto& l : layers) XCompositeUnredirectWindow(d, l.window, CompositeRedirectAutomatic);
  XSync(d, False);
  return images;
}

// The desktop picture behind every window, where the program that set it published it as a
// pixmap on the root (the _XROOTPMAP_ID convention); black elsewhere.
void paint_desktop_background(Display* d, Window root, const rect& area, const rect& monitor, ScreenPixels& out) {
  for (int y = area.y; y < area.y + area.h; ++y)
    std::fill_n(&out.rgb[(static_cast<std::size_t>(y - monitor.y) * out.width + (area.x - monitor.x)) * 3],
                static_cast<std::size_t>(area.w) * 3, std::uint8_t{0});
  Atom property = XInternAtom(d, "_XROOTPMAP_ID", True);
  if (property == 0) return;
  auto pixmaps = property_values(d, root, property, XA_PIXMAP, 1);
  if (!pixmaps || pixmaps->size() != 1) return;
  const Pixmap pixmap = pixmaps->front();
  last_x_error = 0;
  image_ptr image(XGetImage(d, pixmap, area.x, area.y, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h),
                            AllPlanes, ZPixmap));
  XWindowAttributes root_attrs{};
  if (image && last_x_error == 0 && XGetWindowAttributes(d, root, &root_attrs))
    paint(out, image.get(), area.x - monitor.x, area.y - monitor.y, root_attrs.visual, 24);
}

// Repaints the area that the left-out window covers on the monitor from the desktop picture
// and every other window, bottom to top: the picture then shows what lies beneath it.
void leave_out_window(Display* d, Window root, Window leave_out, const rect& monitor, ScreenPixels& out) {
  XWindowAttributes island{};
  if (!XGetWindowAttributes(d, leave_out, &island) || island.map_state != IsViewable) return;
  auto top = top_level_of(d, root, leave_out);
  if (!top) return;
  XWindowAttributes frame{};
  if (!XGetWindowAttributes(d, *top, &frame)) return;
  rect covered = intersect({frame.x, frame.y, frame.width + 2 * frame.border_width, frame.height + 2 * frame.border_width},
                           monitor);
  if (covered.empty()) return;
  paint_desktop_background(d, root, covered, monitor, out);

  int event_base = 0, error_base = 0;
  if (!XCompositeQueryExtension(d, &event_base, &error_base)) return;
  Window r = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, root, &r, &parent, &children, &count)) return;
  std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
  XWindowAttributes root_attrs{};
  XGetWindowAttributes(d, root, &root_attrs);
  bool above = false;
  std::vector<layer> layers;
  for (unsigned i = 0; i < count; ++i) {  // bottom to top
    Window w = children[i];
    if (w == *top) {
      above = true;
      continue;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
    rect outer{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    // A compositing manager's overlay covers the whole screen above every window and holds the
    // composited picture, island included: painting it back would undo the leaving out.
    if (above && a.override_redirect && outer.x <= 0 && outer.y <= 0 && outer.w >= root_attrs.width &&
        outer.h >= root_attrs.height)
      continue;
    rect area = intersect(outer, covered);
    if (area.empty()) continue;
    layers.push_back({w, outer, area, a.visual, a.depth});
  }
  auto images = layer_contents(d, layers);
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (images[i]) paint(out, images[i].get(), layers[i].area.x - monitor.x, layers[i].area.y - monitor.y, layers[i].visual, layers[i].depth);
}

std::mutex grab_lock;

// Where the pointer is on the root window; the top-left corner when X cannot say.
std::pair<int, int> pointer_on(Display* d, Window root) {
  int px = 0, py = 0, wx = 0, wy = 0;
  Window root_return = 0, child_return = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, root, &root_return, &child_return, &px, &py, &wx, &wy, &mask)) px = py = 0;
  return {px, py};
}

}  // namespace

std::optional<x11::monitor_area> x11::monitor_under_pointer() {
  display_ptr d = open_display();
  if (!d) return std::nullopt;
  Window root = DefaultRootWindow(d.get());
  const auto [px, py] = pointer_on(d.get(), root);
  auto monitor = monitor_at(d.get(), root, px, py);
  Screen* screen = DefaultScreenOfDisplay(d.get());
  if (!monitor || monitor->empty() || !screen) return std::nullopt;
  return monitor_area{monitor->x, monitor->y, monitor->w, monitor->h, WidthOfScreen(screen), HeightOfScreen(screen)};
}

std::expected<ScreenPixels, GrabError> x11::grab_monitor(std::uint64_t leave_out) {
  // One grab at a time keeps the redirect-and-restore of one grab from meeting another's.
  std::lock_guard serial(grab_lock);
  display_ptr d = open_display();
  if (!d) return std::unexpected(GrabError::no_display);
  Window root = DefaultRootWindow(d.get());

  const auto [px, py] = pointer_on(d.get(), root);
  auto monitor = monitor_at(d.get(), root, px, py);
  if (!monitor) return std::unexpected(GrabError::no_monitor);
  if (monitor->empty()) return std::unexpected(GrabError::bad_monitor_size);

  last_x_error = 0;
  image_ptr image(XGetImage(d.get(), root, monitor->x, monitor->y, static_cast<unsigned>(monitor->w),
                            static_cast<unsigned>(monitor->h), AllPlanes, ZPixmap));
  if (!image) return std::unexpected(GrabError::grab_failed);
  if (image->width != monitor->w || image->height != monitor->h) return std::unexpected(GrabError::size_mismatch);

  ScreenPixels out{monitor->w, monitor->h, std::vector<std::uint8_t>(static_cast<std::size_t>(monitor->w) * monitor->h * 3)};
  XWindowAttributes root_attrs{};
  XGetWindowAttributes(d.get(), root, &root_attrs);
  paint(out, image.get(), 0, 0, root_attrs.visual, 24);
  if (leave_out != 0) leave_out_window(d.get(), root, static_cast<Window>(leave_out), *monitor, out);
  return out;
}

}  // namespace corvane::platform
