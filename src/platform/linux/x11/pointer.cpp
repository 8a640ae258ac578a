#include "platform/pointer.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/linux/x11/x_display.hpp"

namespace corvane::platform {

namespace {

class x11_probe final : public pointer_probe {
 public:
  // Errors on the probe's own connection (a window that vanished between two polls) are
  // expected, and open_display keeps them from the toolkit's handler.
  explicit x11_probe(display_ptr dpy) : display_(std::move(dpy)), dpy_(display_.get()), root_(DefaultRootWindow(dpy_)) {
    xdnd_selection_ = XInternAtom(dpy_, "XdndSelection", False);
    xdnd_type_list_ = XInternAtom(dpy_, "XdndTypeList", False);
    uri_list_ = XInternAtom(dpy_, "text/uri-list", False);
    net_active_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    has_raw_ = raw_events_known() && select_raw_events(false);
    select_drag_owner();
    XFlush(dpy_);
  }
  std::optional<pointer_reading> read() override {
    drain_events();
    const bool pressed = std::exchange(pressed_, false), owner_taken = std::exchange(owner_taken_, false);
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy_, root_, &r, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    pointer_reading out;
    out.x = rx;
    out.y = ry;
    out.left_down = (mask & Button1Mask) != 0;
    // Without raw events a press shorter than one poll is lost; a press still held is caught
    // by the transition.
    out.left_pressed_since_last = pressed || (!has_raw_ && out.left_down && !was_down_);
    was_down_ = out.left_down;
    if (!out.left_down) owner_taken_in_press_ = false;
    else if (owner_taken) owner_taken_in_press_ = true;
    return out;
  }

  bool file_drag_in_progress() override {
    const Window owner = XGetSelectionOwner(dpy_, xdnd_selection_);
    if (owner == None) return false;
    // A source keeps the selection after its drag ends; only a hand-over seen during this
    // press says a drag runs now. Without the extension that reports it, ownership alone has
    // to do.
    if (has_fixes_ && !owner_taken_in_press_) return false;
    return offers_files(owner);
  }

  std::optional<window_box> window_geometry(std::uint64_t native) override {
    const auto w = static_cast<Window>(native);
    Window r = 0, child = 0;
    int x = 0, y = 0, rx = 0, ry = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(dpy_, w, &r, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    if (!XTranslateCoordinates(dpy_, w, root_, 0, 0, &rx, &ry, &child)) return std::nullopt;
    window_box box{rx, ry, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), std::nullopt};
    const long cx = rx + long(width) / 2, cy = ry + long(height) / 2;
    int n = 0;
    if (XRRMonitorInfo* mons = XRRGetMonitors(dpy_, root_, True, &n)) {
      for (int i = 0; i < n; ++i) {
        const auto& m = mons[i];
        if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height) box.monitor_height = m.height;
      }
      XRRFreeMonitors(mons);
    }
    return box;
  }

  std::optional<std::uint64_t> active_window() override {
    // Hearing the root window's changes, the last answer stands until the window manager
    // names another: a watcher at rest asks at every wake.
    if (hearing_moves_) {
      drain_events();
      if (active_) return *active_;
    }
    auto windows = property_values(dpy_, root_, net_active_, XA_WINDOW, 1);
    std::optional<std::uint64_t> found;
    if (windows && windows->size() == 1 && windows->front() != None) found = windows->front();
    if (hearing_moves_) active_ = found;
    return found;
  }

  bool hear_moves() override {
    if (!has_raw_) return false;
    if (!hearing_moves_) {
      select_raw_events(true);
      XSelectInput(dpy_, root_, PropertyChangeMask);
      XFlush(dpy_);
      hearing_moves_ = true;
    }
    return true;
  }

  void ignore_moves() override {
    active_.reset();
    if (!hearing_moves_) return;
    select_raw_events(false);
    XSelectInput(dpy_, root_, NoEventMask);
    XFlush(dpy_);
    hearing_moves_ = false;
  }

  void wait(std::chrono::milliseconds longest, int also) override {
    // Events Xlib has already read off the socket (with a reply) would never make it readable.
    if (XEventsQueued(dpy_, QueuedAfterFlush) > 0) return;
    pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {also, POLLIN, 0}};
    (void)poll(fds, also >= 0 ? 2 : 1, static_cast<int>(longest.count()));
  }

 private:
  // Raw presses always, so a click shorter than one poll is seen; raw moves only while a resting
  // watcher waits for them, since a moving mouse sends hundreds a second.
  bool select_raw_events(bool moves) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    if (moves) XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    return XISelectEvents(dpy_, root_, &mask, 1) == Success;
  }

  bool raw_events_known() {
    int event = 0, error = 0;
    if (!XQueryExtension(dpy_, "XInputExtension", &xi_opcode_, &event, &error)) return false;
    // Raw events reach us whatever grab is active only from version 2.1 on.
    int major = 2, minor = 2;
    return XIQueryVersion(dpy_, &major, &minor) == Success && !(major == 2 && minor < 1);
  }

  void select_drag_owner() {
    int error = 0;
    if (!XFixesQueryExtension(dpy_, &fixes_event_, &error)) return;
    XFixesSelectSelectionInput(dpy_, root_, xdnd_selection_, XFixesSetSelectionOwnerNotifyMask);
    has_fixes_ = true;
  }

  void drain_events() {
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (has_raw_ && ev.type == GenericEvent && ev.xcookie.extension == xi_opcode_ &&
          XGetEventData(dpy_, &ev.xcookie)) {
        if (ev.xcookie.evtype == XI_RawButtonPress) {
          const auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
          if (raw->detail == Button1) pressed_ = true;
        }
        XFreeEventData(dpy_, &ev.xcookie);
      } else if (has_fixes_ && ev.type == fixes_event_ + XFixesSelectionNotify) {
        const auto* sel = reinterpret_cast<XFixesSelectionNotifyEvent*>(&ev);
        if (sel->selection == xdnd_selection_ && sel->owner != None) owner_taken_ = true;
      } else if (ev.type == PropertyNotify && ev.xproperty.atom == net_active_) {
        active_.reset();
      }
    }
  }

  // Sources that list more than three types publish them on their window; a source that does
  // not publish them is given the benefit of the doubt.
  bool offers_files(Window owner) {
    auto types = property_values(dpy_, owner, xdnd_type_list_, XA_ATOM, 64);
    return !types || std::ranges::find(*types, uri_list_) != types->end();
  }

  display_ptr display_;
  Display* dpy_;
  Window root_;
  Atom xdnd_selection_ = None, xdnd_type_list_ = None, uri_list_ = None, net_active_ = None;
  int xi_opcode_ = -1, fixes_event_ = 0;
  bool has_raw_ = false, has_fixes_ = false, hearing_moves_ = false;
  bool was_down_ = false, owner_taken_in_press_ = false;
  // Seen by drain_events, taken by the next read().
  bool pressed_ = false, owner_taken_ = false;
  // The active window as last read while hearing the root window's changes; nothing once it
  // changed, or when not hearing them.
  std::optional<std::optional<std::uint64_t>> active_;
};

}  // namespace

probe_result open_pointer_probe() {
  display_ptr dpy = open_display();
  if (!dpy) return {nullptr, "the display cannot be opened"};
  return {std::make_unique<x11_probe>(std::move(dpy)), nullptr};
}

}  // namespace corvane::platform
