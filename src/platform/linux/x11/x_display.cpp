#include <mutex>
#include <set>

#include "platform/linux/x11/x_display.hpp"

namespace corvane::platform {

thread_local int last_x_error = 0;

namespace {

std::mutex displays_lock;
std::set<Display*> our_displays;
XErrorHandler previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(displays_lock);
    if (our_displays.contains(display)) {
      last_x_error = event->error_code;
      return 0;
    }
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

}  // namespace

void display_closer::operator()(Display* d) const {
  XCloseDisplay(d);
  std::lock_guard lock(displays_lock);
  our_displays.erase(d);
}

std::optional<std::vector<unsigned long>> property_values(Display* d, Window w, Atom property, Atom type, long longest) {
  Atom got = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, longest, False, type, &got, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (data == nullptr || got != type || format != 32) return std::nullopt;
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  return std::vector<unsigned long>(values, values + count);
}

display_ptr open_display() {
  static std::once_flag installed;
  std::call_once(installed, [] { previous_handler = XSetErrorHandler(on_x_error); });
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  std::lock_guard lock(displays_lock);
  our_displays.insert(d);
  return display_ptr(d);
}

}  // namespace corvane::platform
