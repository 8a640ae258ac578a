// The pointer probe against a real X server (run under tests/support/with-xvfb): pointer
// position, the press latch between polls, window geometry and the drag-selection test.
// gtest first: the X headers define None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/pointer.hpp"

namespace corvane::platform {
namespace {

class pointer_x11 : public testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs a display (run under with-xvfb)";
    auto opened = open_pointer_probe();
    ASSERT_TRUE(opened.probe) << opened.error;
    probe = std::move(opened.probe);
    move(10, 10);
    probe->read();  // start from a clean latch
  }
  void TearDown() override {
    if (dpy) {
      XTestFakeButtonEvent(dpy, 1, False, 0);
      XSync(dpy, False);
      XCloseDisplay(dpy);
    }
  }
  void move(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XSync(dpy, False);
  }
  void button(bool down) {
    XTestFakeButtonEvent(dpy, 1, down, 0);
    XSync(dpy, False);
  }
  // Another client that takes the drag selection, as a drag source does when its drag starts.
  Window take_drag_selection(const std::vector<const char*>& types) {
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    std::vector<Atom> atoms;
    for (auto* t : types) atoms.push_back(XInternAtom(dpy, t, False));
    if (!atoms.empty())
      XChangeProperty(dpy, w, XInternAtom(dpy, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
    XSetSelectionOwner(dpy, XInternAtom(dpy, "XdndSelection", False), w, CurrentTime);
    XSync(dpy, False);
    return w;
  }

  Display* dpy = nullptr;
  std::unique_ptr<pointer_probe> probe;
};

TEST_F(pointer_x11, reads_the_position_in_screen_pixels) {
  move(321, 654);
  auto r = probe->read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->x, 321);
  EXPECT_EQ(r->y, 654);
  EXPECT_FALSE(r->left_down);
  EXPECT_FALSE(r->left_pressed_since_last);
}

TEST_F(pointer_x11, a_click_between_two_reads_is_latched_once) {
  button(true);
  button(false);
  auto r = probe->read();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->left_down);
  EXPECT_TRUE(r->left_pressed_since_last);
  EXPECT_FALSE(probe->read()->left_pressed_since_last);
}

TEST_F(pointer_x11, a_held_press_is_down_and_latched_only_at_its_start) {
  button(true);
  auto first = probe->read();
  EXPECT_TRUE(first->left_down);
  EXPECT_TRUE(first->left_pressed_since_last);
  auto second = probe->read();
  EXPECT_TRUE(second->left_down);
  EXPECT_FALSE(second->left_pressed_since_last);
  button(false);
  EXPECT_FALSE(probe->read()->left_down);
}

TEST_F(pointer_x11, window_geometry_and_monitor_height) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 370, 0, 1180, 520, 0, 0, 0);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  auto box = probe->window_geometry(w);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->x, 370);
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->width, 1180);
  EXPECT_EQ(box->height, 520);
  EXPECT_EQ(box->monitor_height, 1080);
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  // A window that went away is no geometry, and no crash.
  EXPECT_FALSE(probe->window_geometry(w));
}

TEST_F(pointer_x11, file_drag_needs_the_selection_taken_during_the_press) {
  Window stale = take_drag_selection({"text/uri-list"});
  probe->read();
  button(true);
  probe->read();
  // The owner from before the press is a finished drag.
  EXPECT_FALSE(probe->file_drag_in_progress());
  Window source = take_drag_selection({"text/uri-list", "text/plain"});
  probe->read();
  EXPECT_TRUE(probe->file_drag_in_progress());
  button(false);
  probe->read();
  EXPECT_FALSE(probe->file_drag_in_progress());
  XDestroyWindow(dpy, stale);
  XDestroyWindow(dpy, source);
}

TEST_F(pointer_x11, a_drag_of_text_only_is_not_a_file_drag) {
  button(true);
  probe->read();
  Window source = take_drag_selection({"text/plain", "UTF8_STRING"});
  probe->read();
  EXPECT_FALSE(probe->file_drag_in_progress());
  XDestroyWindow(dpy, source);
}

TEST_F(pointer_x11, no_owner_no_drag) {
  button(true);
  probe->read();
  XSetSelectionOwner(dpy, XInternAtom(dpy, "XdndSelection", False), None, CurrentTime);
  XSync(dpy, False);
  probe->read();
  EXPECT_FALSE(probe->file_drag_in_progress());
}

// A watcher at rest waits for the display rather than polling: each of these ends its wait at
// once, where the wait would otherwise last the whole minute asked for.
TEST_F(pointer_x11, hearing_moves_a_move_press_focus_change_or_page_change_ends_the_wait) {
  const int page = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(page, 0);
  const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  struct wake_case {
    const char* name;
    std::function<void()> act;
  };
  const wake_case cases[] = {
      {"a move", [&] { move(200, 30); }},
      {"a click", [&] {
         button(true);
         button(false);
       }},
      {"another window active", [&] {
         unsigned long w = 0x1234;
         XChangeProperty(dpy, DefaultRootWindow(dpy), active, XA_WINDOW, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*>(&w), 1);
         XSync(dpy, False);
       }},
      {"the page changed", [&] {
         const std::uint64_t one = 1;
         ASSERT_EQ(write(page, &one, sizeof one), ssize_t(sizeof one));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    move(10, 10);
    ASSERT_TRUE(probe->hear_moves()) << "Xvfb has XInput 2.2";
    // What came before is taken; then the act comes while the probe waits.
    probe->read();
    std::thread act(c.act);
    const auto start = std::chrono::steady_clock::now();
    probe->wait(std::chrono::minutes(1), page);
    const auto waited = std::chrono::steady_clock::now() - start;
    act.join();
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the wait was not ended by " << c.name;
    std::uint64_t count = 0;
    (void)!read(page, &count, sizeof count);
  }
  close(page);
}

// Hearing the root window's changes, the probe answers from what it last read until the
// window manager names another active window.
TEST_F(pointer_x11, the_active_window_follows_the_window_manager_while_hearing) {
  const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  auto name_active = [&](unsigned long w) {
    XChangeProperty(dpy, DefaultRootWindow(dpy), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&w), 1);
    XSync(dpy, False);
  };
  name_active(0x111);
  EXPECT_EQ(probe->active_window(), 0x111u);
  ASSERT_TRUE(probe->hear_moves());
  EXPECT_EQ(probe->active_window(), 0x111u);
  name_active(0x222);
  probe->wait(std::chrono::minutes(1), -1);
  EXPECT_EQ(probe->active_window(), 0x222u);
  EXPECT_EQ(probe->active_window(), 0x222u);
  probe->ignore_moves();
  name_active(0x333);
  EXPECT_EQ(probe->active_window(), 0x333u);
  XDeleteProperty(dpy, DefaultRootWindow(dpy), active);
  XSync(dpy, False);
  EXPECT_FALSE(probe->active_window());
}

TEST_F(pointer_x11, moves_are_not_heard_once_ignored) {
  ASSERT_TRUE(probe->hear_moves());
  probe->ignore_moves();
  probe->read();
  move(300, 300);
  const auto start = std::chrono::steady_clock::now();
  probe->wait(std::chrono::milliseconds(400), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(390));
  // The pointer is still read where it is, and a press still latched.
  button(true);
  button(false);
  auto r = probe->read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->x, 300);
  EXPECT_TRUE(r->left_pressed_since_last);
}

}  // namespace
}  // namespace corvane::platform
