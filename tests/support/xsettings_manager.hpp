#pragma once
// A desktop settings manager for tests on Xvfb: it owns the screen's XSETTINGS selection and
// publishes the window scaling factor, which GDK applies to every window of a running app
// (unless GDK_SCALE fixes it for the process). Changing it is how a desktop changes the scale
// under a running app. One thread uses it at a time.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace corvane::test_support {

class xsettings_manager {
 public:
  xsettings_manager() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    selection_ = XInternAtom(dpy_, "_XSETTINGS_S0", False);
    settings_ = XInternAtom(dpy_, "_XSETTINGS_SETTINGS", False);
  }
  ~xsettings_manager() {
    if (!dpy_) return;
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
  }
  xsettings_manager(const xsettings_manager&) = delete;
  xsettings_manager& operator=(const xsettings_manager&) = delete;

  bool ok() const { return dpy_ != nullptr; }

  // Publishes Gdk/WindowScalingFactor; the first call also announces the manager.
  void set_window_scale(std::int32_t scale) {
    if (!dpy_) return;
    ++serial_;
    std::vector<unsigned char> data;
    auto card32 = [&data](std::uint32_t v) { append(data, &v, 4); };
    const std::uint32_t one = 1;
    const bool little = *reinterpret_cast<const unsigned char*>(&one) == 1;
    data = {static_cast<unsigned char>(little ? 0 : 1), 0, 0, 0};  // byte order (LSBFirst = 0), pad
    card32(serial_);
    card32(1);  // one setting
    constexpr std::string_view name = "Gdk/WindowScalingFactor";
    const std::uint16_t name_length = name.size();
    data.push_back(0);  // an integer setting
    data.push_back(0);
    append(data, &name_length, 2);
    append(data, name.data(), name.size());
    while (data.size() % 4) data.push_back(0);
    card32(serial_);  // last changed
    card32(static_cast<std::uint32_t>(scale));
    XChangeProperty(dpy_, win_, settings_, settings_, 8, PropModeReplace, data.data(), int(data.size()));
    if (XGetSelectionOwner(dpy_, selection_) != win_) {
      XSetSelectionOwner(dpy_, selection_, win_, CurrentTime);
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = DefaultRootWindow(dpy_);
      ev.xclient.message_type = XInternAtom(dpy_, "MANAGER", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = CurrentTime;
      ev.xclient.data.l[1] = long(selection_);
      ev.xclient.data.l[2] = long(win_);
      XSendEvent(dpy_, DefaultRootWindow(dpy_), False, StructureNotifyMask, &ev);
    }
    XSync(dpy_, False);
  }

 private:
  static void append(std::vector<unsigned char>& data, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    data.insert(data.end(), p, p + n);
  }

  Display* dpy_ = nullptr;
  Window win_ = 0;
  Atom selection_ = 0, settings_ = 0;
  std::uint32_t serial_ = 0;
};

}  // namespace corvane::test_support
