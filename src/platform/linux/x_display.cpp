#include <mutex>
#include <set>

#include "platform/linux/x_display.hpp"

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
