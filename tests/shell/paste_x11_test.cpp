// The paste keys on X11 against a real X server with no window manager (run under
// tests/support/with-xvfb): Ctrl+V reaches the window pasted into once it has the focus, and
// none are typed while the focus stays elsewhere (they would land in the window that has it,
// the island's ask box when a window manager is slow to hand the focus over).
// gtest first: the X headers define None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/paste_keys.hpp"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

class paste_x11 : public testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs a display (run under with-xvfb)";
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
  }

  // A window of the user's that records the keys it gets, shown or never mapped.
  Window window(bool mapped) {
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 300, 200, 0, 0, 0);
    XSelectInput(dpy, w, KeyPressMask | StructureNotifyMask);
    if (mapped) {
      XMapWindow(dpy, w);
      XEvent ev;
      do XWindowEvent(dpy, w, StructureNotifyMask, &ev);
      while (ev.type != MapNotify);
    }
    XSync(dpy, False);
    return w;
  }
  void focus(Window w) {
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
  }
  // The keys each window got so far, as "ctrl+v" and the like. Keys the app typed before its
  // call returned reached the server first, so one round trip brings every one of them here.
  std::vector<std::string> keys_of(Window w) {
    XSync(dpy, False);
    XEvent ev;
    while (XCheckTypedEvent(dpy, KeyPress, &ev)) {
      const char* name = XKeysymToString(XLookupKeysym(&ev.xkey, 0));
      got.push_back({ev.xkey.window, std::string(ev.xkey.state & ControlMask ? "ctrl+" : "") + (name ? name : "?")});
    }
    std::vector<std::string> out;
    for (const auto& [window, key] : got)
      if (window == w) out.push_back(key);
    return out;
  }

  Display* dpy = nullptr;
  std::vector<std::pair<Window, std::string>> got;
};

TEST_F(paste_x11, ctrl_v_reaches_the_window_pasted_into_and_no_other) {
  const Window user = window(true), other = window(true);
  focus(other);
  EXPECT_EQ(paste_keys(user, 0ms), PasteKeys::sent);
  EXPECT_EQ(keys_of(user), (std::vector<std::string>{"Control_L", "ctrl+v"}));
  EXPECT_TRUE(keys_of(other).empty()) << "the window that had the focus got " << keys_of(other).size() << " keys";
}

// A window that cannot take the focus (here one never shown) keeps it where it is: the keys
// would reach that window instead, so none are sent and the answer says so.
TEST_F(paste_x11, no_keys_while_the_window_pasted_into_never_gets_the_focus) {
  const Window user = window(false), focused = window(true);
  focus(focused);
  EXPECT_EQ(paste_keys(user, 0ms), PasteKeys::focus_elsewhere);
  const auto stray = keys_of(focused);
  EXPECT_TRUE(stray.empty()) << "the window that kept the focus got: " << testing::PrintToString(stray);
}

}  // namespace
}  // namespace corvane::platform
