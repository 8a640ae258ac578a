#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "platform/linux/paths.hpp"
#include "platform/linux/x11/x_display.hpp"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvane::platform {
namespace {

// How long the window manager may take to give the focus to the window pasted into.
constexpr std::chrono::milliseconds focus_wait{5000};

bool window_exists(Display* d, Window w) {
  XWindowAttributes attrs;
  last_x_error = 0;
  const Status ok = XGetWindowAttributes(d, w, &attrs);
  XSync(d, False);
  return ok != 0 && last_x_error == 0;
}

// Whether a window manager runs that says it honours _NET_ACTIVE_WINDOW requests.
bool manager_activates(Display* d, Window root) {
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  auto atoms = property_values(d, root, supported, XA_ATOM, 4096);
  return atoms && std::ranges::find(*atoms, active) != atoms->end();
}

void bring_to_front(Display* d, Window w) {
  const Window root = DefaultRootWindow(d);
  if (manager_activates(d, root)) {
    // Source 2 is a pager's request: made for the user, so focus-stealing prevention lets it
    // through.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  } else {
    // No window manager to ask: raise and focus it ourselves (an unmapped window refuses the
    // focus, which is only recorded).
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
  }
  XSync(d, False);
}

// Whether the X focus is on w or a window inside it (a toolkit may give it to a child of its
// top-level window).
bool has_focus(Display* d, Window w) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  const Window root = DefaultRootWindow(d);
  while (focus != None && focus != PointerRoot && focus != root) {
    if (focus == w) return true;
    Window top = None, parent = None, *children = nullptr;
    unsigned count = 0;
    last_x_error = 0;
    const Status ok = XQueryTree(d, focus, &top, &parent, &children, &count);
    if (children) XFree(children);
    if (ok == 0 || last_x_error != 0) return false;
    focus = parent;
  }
  return false;
}

// The window manager hands the focus over when it gets to the request: a frame as a rule,
// seconds on a loaded machine. Keys sent before would reach the window that still has it (the
// island, whose ask box would take the paste), so none are sent until the window has it.
bool wait_for_focus(Display* d, Window w, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!has_focus(d, w)) {
    if (std::chrono::steady_clock::now() >= until || !window_exists(d, w)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool send_paste_shortcut(Display* d) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) return false;
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  const KeyCode v = XKeysymToKeycode(d, XK_v);
  if (ctrl == 0 || v == 0) return false;
  struct press {
    KeyCode key;
    bool down;
  };
  const std::array<press, 4> presses{{{ctrl, true}, {v, true}, {v, false}, {ctrl, false}}};
  int sent = 0;
  last_x_error = 0;
  for (const press& p : presses) sent += XTestFakeKeyEvent(d, p.key, p.down ? True : False, CurrentTime) ? 1 : 0;
  XSync(d, False);
  return sent == 4 && last_x_error == 0;
}

// Whether the window that has the focus now, as the window manager names it, is one of ours.
bool own_window_active(Display* d, Window root) {
  const auto active = property_values(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 1);
  if (!active || active->size() != 1 || active->front() == None) return false;
  const auto pid = property_values(d, active->front(), XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 1);
  return pid && pid->size() == 1 && pid->front() == static_cast<unsigned long>(getpid());
}

}  // namespace

bool x11::focus_left_own_windows(std::chrono::milliseconds wait) {
  display_ptr d = open_display();
  if (!d) return true;
  const Window root = DefaultRootWindow(d.get());
  const auto until = std::chrono::steady_clock::now() + wait;
  while (own_window_active(d.get(), root)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool x11::manager_keeps_copies() {
  display_ptr d = open_display();
  if (!d) return false;
  const Window root = DefaultRootWindow(d.get());
  const auto check = property_values(d.get(), root, XInternAtom(d.get(), "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 1);
  if (!check || check->size() != 1 || check->front() == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  last_x_error = 0;
  const Atom utf8 = XInternAtom(d.get(), "UTF8_STRING", False);
  if (XGetWindowProperty(d.get(), static_cast<Window>(check->front()), XInternAtom(d.get(), "_NET_WM_NAME", False), 0,
                         64, False, utf8, &type, &format, &count, &after, &data) != Success ||
      last_x_error != 0 || data == nullptr) {
    if (data) XFree(data);
    return false;
  }
  const std::string name(reinterpret_cast<const char*>(data), type == utf8 && format == 8 ? count : 0);
  XFree(data);
  return name == "GNOME Shell" || name.starts_with("Mutter");
}

PasteKeys x11::paste_into_window(std::uint64_t window, std::chrono::milliseconds settle) {
  if (window == 0) return PasteKeys::no_window;
  display_ptr d = open_display();
  if (!d) return PasteKeys::no_window;
  const auto w = static_cast<Window>(window);
  if (!window_exists(d.get(), w)) return PasteKeys::no_window;
  bring_to_front(d.get(), w);
  if (!wait_for_focus(d.get(), w, focus_wait)) return PasteKeys::focus_elsewhere;
  std::this_thread::sleep_for(settle);
  return send_paste_shortcut(d.get()) ? PasteKeys::sent : PasteKeys::keys_failed;
}

}  // namespace corvane::platform
