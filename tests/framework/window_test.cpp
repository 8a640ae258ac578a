// Window operations and global shortcuts on a real X server (Xvfb, no window manager).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "framework/testing.hpp"
#include "support/test_app.hpp"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include "tests/support/eventually.hpp"
#include "tests/support/xsettings_manager.hpp"

namespace corvane::framework {
namespace {

using test_support::run_app;

// The input shape as the X server holds it.
std::vector<XRectangle> input_shape(unsigned long xid) {
  // Each call opens a connection of its own, so the answer comes from the server and not from
  // anything the toolkit remembers about its window.
  Display* display = XOpenDisplay(nullptr);
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, xid, ShapeInput, &count, &ordering);
  // The rectangles are copied out before XFree releases Xlib's array. An empty input shape gives a
  // count of 0 and so an empty vector, which the click-through check relies on.
  std::vector<XRectangle> out(rects, rects + count);
  if (rects) XFree(rects);
  XCloseDisplay(display);
  return out;
}

// The checks run inside setup and gather their findings in one string. It starts as "setup never
// ran" and is cleared only once the window is found, so a run that never gets that far fails as
// well.
TEST(window, operations_act_on_the_x_window) {
  std::string failure = "setup never ran";
  int status = run_app("none", [&failure](builder& b) {
    b.setup([&failure](const app_handle& app) -> std::expected<void, std::string> {
      auto island = app.get_window("island");
      if (!island) return std::unexpected(std::string("no island"));
      failure.clear();
      // A failed step is noted and the next ones still run, so one run names several broken
      // operations at once.
      auto check = [&failure](bool ok, const std::string& what) {
        if (!ok) failure += what + "; ";
      };
      auto monitor = island->primary_monitor();
      // The call must have succeeded and a monitor must exist before its fields are read. The
      // expected values presuppose a virtual screen of 1920x1080 at scale 1.
      check(monitor && *monitor && (*monitor)->geometry == pixel_rect{0, 0, 1920, 1080} &&
                (*monitor)->scale_factor == 1.0,
            "primary monitor");
      check(island->set_position(100, 0).has_value(), "set_position");
      auto xid = island->native_handle();
      check(xid && *xid != 0, "native handle");
      auto inner = island->inner_rect();
      // The x of 100 can only come from the set_position call above. The 400x300 is not set in
      // this test; it is the size the window already has.
      check(inner && *inner == pixel_rect{100, 0, 400, 300},
            "inner rect " + (inner ? std::to_string(inner->x) + "," + std::to_string(inner->y) + " " +
                                         std::to_string(inner->width) + "x" + std::to_string(inner->height)
                                   : inner.error()));
      // With no rectangle in the input shape the server finds no part of the window under the
      // pointer, so clicks go to whatever lies beneath.
      check(island->set_ignore_cursor_events(true).has_value() && input_shape(*xid).empty(), "click-through");
      // The four numbers all differ, so a swapped offset or size would show up in the comparison.
      auto rect = island->set_input_rect({10, 20, 30, 40});
      auto shape = input_shape(*xid);
      check(rect && shape.size() == 1 && shape[0].x == 10 && shape[0].y == 20 && shape[0].width == 30 &&
                shape[0].height == 40,
            "input rect");
      // Switching click-through off must bring back the full 400x300 and not the 30x40 rectangle
      // that was set just before.
      island->set_ignore_cursor_events(false);
      shape = input_shape(*xid);
      check(shape.size() == 1 && shape[0].width == 400 && shape[0].height == 300, "whole window catches");
      // From another thread the call is carried to the UI thread and answered there.
      std::thread([app, island = *island, expected = *xid] {
        // The lambda holds copies because setup returns while this thread may still be running. It
        // is detached and not joined: a join inside setup would block the very thread that has to
        // answer this call.
        auto handle = island.native_handle();
        // The exit code carries the verdict out of the thread: 0 for the same handle as before, 3
        // for an error or a different one, and the status check at the end sees it.
        app.exit(handle && *handle == expected ? 0 : 3);
      }).detach();
      return {};
    });
  });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(status, 0);
}

// The hover watcher reads the scale at every geometry refresh from its own thread: the value
// must follow the desktop's changes and come without a trip to the UI thread.
TEST(window, the_scale_factor_follows_the_desktop_and_never_waits_for_the_ui_thread) {
  using namespace std::chrono_literals;
  corvane::test_support::xsettings_manager desktop;
  ASSERT_TRUE(desktop.ok());
  // Starting from 1 makes a later reading of 2 proof that the change arrived while the app was
  // running.
  desktop.set_window_scale(1);
  std::string failure = "setup never ran";
  std::thread reader;
  int status = run_app("none", [&](builder& b) {
    b.setup([&](const app_handle& app) -> std::expected<void, std::string> {
      auto island = app.get_window("island");
      if (!island) return std::unexpected(std::string("no island"));
      failure.clear();
      // The thread refers to the test's own string and settings manager, so it must be joined
      // before they go out of scope. It also ends the run itself, through app.exit.
      reader = std::thread([&failure, &desktop, app, island = *island] {
        desktop.set_window_scale(2);
        const auto until = std::chrono::steady_clock::now() + 10s;
        // Polls every 20 ms for up to 10 s. The check after the loop reads the value once more, so
        // a change that lands on the last pass still counts.
        while (island.scale_factor() != 2.0 && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(20ms);
        if (island.scale_factor() != 2.0) failure += "the scale never became 2; ";

        std::promise<void> busy;
        // The promise is fulfilled from inside the UI task, so once the wait below returns, that
        // thread is known to be occupied for about 1500 ms. Without this handshake the scale could
        // be read before the task had even started.
        app.run_on_ui([&busy] {
          busy.set_value();
          std::this_thread::sleep_for(1500ms);
        });
        busy.get_future().wait();
        const auto asked = std::chrono::steady_clock::now();
        const double scale = island.scale_factor();
        // A read that had to queue behind the sleeping task would take close to 1500 ms, while one
        // answered on this thread takes next to nothing. The limit of 300 ms lies between the two
        // and leaves room for a slow machine.
        if (std::chrono::steady_clock::now() - asked > 300ms) failure += "waited for the busy UI thread; ";
        if (scale != 2.0) failure += "read " + std::to_string(scale) + " while the UI thread was busy; ";
        app.exit(0);
      });
      return {};
    });
  });
  // The join comes before the string is compared, so the thread has finished writing to it. If
  // setup failed early no thread was started, and joinable() is false.
  if (reader.joinable()) reader.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(failure, "");
}

TEST(window, focus_reaches_the_page) {
  std::vector<window_event::kind> native;
  auto run = test_support::run_page(
      "focus",
      [](command_table& table, std::shared_ptr<test_support::page_run>) {
        // Focus is requested in answer to the page's own command, so the page's script is already
        // running when the focus arrives. A failure goes back as the command's error.
        table.add_sync("ready", {}, [](const nlohmann::json&, const app_handle& app) -> reply {
          if (auto focused = app.get_window("island")->focus(); !focused) return std::unexpected(focused.error());
          return nullptr;
        });
      },
      [&native](builder& b) {
        b.on_window_event([&native](const window&, const window_event& event) { native.push_back(event.what); });
      });
  ASSERT_EQ(run.status, 0) << "the page never heard of the focus";
  EXPECT_EQ(run.reports["focused"], true);
  // The page's report and the native event are checked separately, since either could arrive
  // without the other.
  EXPECT_NE(std::ranges::find(native, window_event::kind::focused), native.end());
}

// Keys go down in the order given and come up in reverse, so modifiers listed first enclose the
// last key. For Control, Shift, equal the releases are equal, Shift, Control.
void press(Display* display, std::initializer_list<KeySym> keys) {
  for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
  // The fake events wait in the connection's output buffer; without the flush they might not reach
  // the server while the caller waits for their effect.
  XFlush(display);
}

// A window property of 32-bit items as the X server holds it; nothing when it is not set.
std::optional<std::vector<long>> property32(unsigned long xid, const char* name) {
  Display* display = XOpenDisplay(nullptr);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::vector<long>> out;
  // Reads at most 64 items from offset 0. For a property that is not set the call still returns
  // Success but reports format 0, so the format test is what tells the two cases apart.
  if (XGetWindowProperty(display, xid, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      format == 32) {
    // Xlib hands out 32-bit items as an array of long, even where long is 64 bits wide, so the
    // cast and the count are in longs.
    auto* items = reinterpret_cast<long*>(data);
    out.emplace(items, items + count);
  }
  // Freed outside the branch because Xlib can return a buffer even when the format is not the one
  // wanted.
  if (data) XFree(data);
  XCloseDisplay(display);
  return out;
}

bool has_state(unsigned long xid, const char* state) {
  Display* display = XOpenDisplay(nullptr);
  // Atoms are numbered by the server, not by the connection, so this value stays comparable with
  // the items that property32 reads over another connection.
  const auto wanted = static_cast<long>(XInternAtom(display, state, False));
  XCloseDisplay(display);
  auto states = property32(xid, "_NET_WM_STATE");
  return states && std::ranges::find(*states, wanted) != states->end();
}

// Motif hints: flags, functions, decorations, … With no functions hint every function is
// offered; with the "all" bit the list names the functions left out.
constexpr long mwm_hint_functions = 1, mwm_hint_decorations = 2;
constexpr long mwm_all = 1, mwm_resize = 2, mwm_move = 4, mwm_minimize = 8, mwm_maximize = 16, mwm_close = 32;

// For example, functions of 27 (1+2+8+16) have the "all" bit set and list resize, minimize and
// maximize, so those are withheld while move (4) and close (32) are offered. Functions of 36
// (4+32) offer the same two by naming them.
bool offers(const std::optional<std::vector<long>>& hints, long function) {
  // The size is tested before any item is read, and missing or short hints count as no
  // restriction.
  if (!hints || hints->size() < 3 || !((*hints)[0] & mwm_hint_functions)) return true;
  const long listed = (*hints)[1];
  return (listed & mwm_all) ? !(listed & function) : (listed & function) != 0;
}

// The island's settings from the app's own context, read back from the X server: what a window
// manager and a compositor would act on.
TEST(window, the_app_settings_reach_the_x_window) {
  std::string failure = "setup never ran";
  int status = run_app(
      "none",
      [&failure](builder& b) {
        b.setup([&failure](const app_handle& app) -> std::expected<void, std::string> {
          auto xid = app.get_window("island")->native_handle();
          if (!xid) return std::unexpected(xid.error());
          // The helpers read over other connections, so what GTK has queued on its own must first
          // be processed by the server. The sync waits for that.
          gdk_display_sync(gdk_display_get_default());
          const auto motif = property32(*xid, "_MOTIF_WM_HINTS");
          // An unset property comes back as nothing, which does not equal a list holding 0, so the
          // shadow row requires the property to be present with exactly one zero.
          const auto shadow = property32(*xid, "_COMPTON_SHADOW");
          // Each name states what should be true, and only the rows that do not hold end up in the
          // failure text.
          const struct {
            const char* name;
            bool holds;
          } rows[] = {
              {"can be moved", offers(motif, mwm_move)},
              {"cannot be resized", !offers(motif, mwm_resize)},
              {"cannot be minimised", !offers(motif, mwm_minimize)},
              {"cannot be maximised", !offers(motif, mwm_maximize)},
              {"can be closed", offers(motif, mwm_close)},
              {"no decorations", motif && motif->size() >= 3 && ((*motif)[0] & mwm_hint_decorations) && (*motif)[2] == 0},
              {"no compositor shadow", shadow == std::vector<long>{0}},
              {"kept above", has_state(*xid, "_NET_WM_STATE_ABOVE")},
              {"not in the taskbar", has_state(*xid, "_NET_WM_STATE_SKIP_TASKBAR")},
          };
          failure.clear();
          for (const auto& row : rows)
            if (!row.holds) failure += std::string(row.name) + "; ";
          app.exit(0);
          return {};
        });
      },
      test_support::app_island_settings());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(failure, "");
}

// Ctrl with three wheel turns over the page. Under load the first turns after the pointer
// arrives can be lost before the page sees them, so the page asks again until three came.
void send_zoom_wheel() {
  Display* d = XOpenDisplay(nullptr);
  // Wheel events go to the window under the pointer, so the pointer is first moved to a point over
  // the page. Screen -1 means the screen the pointer is already on.
  XTestFakeMotionEvent(d, -1, 300, 200, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, CurrentTime);
  for (int turn = 0; turn < 3; ++turn) {
    // X reports the wheel as buttons: a press and release of button 4 is one turn upwards.
    XTestFakeButtonEvent(d, 4, True, CurrentTime);
    XTestFakeButtonEvent(d, 4, False, CurrentTime);
  }
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, CurrentTime);
  // Closing the connection also sends what is still buffered, so no separate flush is needed.
  XCloseDisplay(d);
}

// Ctrl with =, +, keypad + and -, then Escape: with the wheel, what a browser would zoom by.
void send_zoom_keys() {
  Display* d = XOpenDisplay(nullptr);
  press(d, {XK_Control_L, XK_equal});
  press(d, {XK_Control_L, XK_Shift_L, XK_equal});
  press(d, {XK_Control_L, XK_KP_Add});
  press(d, {XK_Control_L, XK_minus});
  // Escape is sent last and events keep their order, so a page that has seen it has already been
  // offered the four combinations before it.
  press(d, {XK_Escape});
  XCloseDisplay(d);
}

// The page leads this test: it calls the commands below for focus, wheel turns, key presses and
// the zoom level, and reports its measurements from before and after the input.
TEST(window, zoom_keys_and_the_ctrl_wheel_leave_the_page_unzoomed) {
  auto run = test_support::run_page(
      "zoom",
      [](command_table& table, std::shared_ptr<test_support::page_run>) {
        table.add_sync("ready", {}, [](const nlohmann::json&, const app_handle& app) -> reply {
          if (auto focused = app.get_window("island")->focus(); !focused) return std::unexpected(focused.error());
          return nullptr;
        });
        table.add_sync("wheel", {}, [](const nlohmann::json&, const app_handle&) -> reply {
          // The input is sent from a thread of its own, so the command can reply without waiting
          // for it.
          std::thread(send_zoom_wheel).detach();
          return nullptr;
        });
        table.add_sync("keys", {}, [](const nlohmann::json&, const app_handle&) -> reply {
          std::thread(send_zoom_keys).detach();
          return nullptr;
        });
        table.add_sync("zoom_level", {}, [](const nlohmann::json&, const app_handle& app) -> reply {
          return testing::zoom_level(*app.get_window("island"));
        });
      },
      {}, test_support::app_island_settings());
  ASSERT_EQ(run.status, 0) << "the page never saw Escape; reports: " << nlohmann::json(run.reports).dump();
  auto& before = run.reports["before"];
  auto& after = run.reports["after"];
  // The input reached the page: four zoom keys and at least three wheel turns, all with Ctrl held.
  EXPECT_EQ(after["keys"], 4) << after;
  // A lower bound, because each repeated request from the page sends three more turns and the
  // total can pass three.
  EXPECT_GE(after["wheels"].get<int>(), 3) << after;
  EXPECT_EQ(run.reports["zoom"], 1.0);
  // Zooming a page changes its layout width and pixel ratio, so both must equal the values taken
  // before the input, in addition to the level read from the window.
  EXPECT_EQ(after["width"], before["width"]);
  EXPECT_EQ(after["ratio"], before["ratio"]);
}

bool mapped(unsigned long xid) {
  Display* display = XOpenDisplay(nullptr);
  XWindowAttributes attributes{};
  // IsViewable means that the window and all its ancestors are mapped. A failed attribute request
  // counts as not mapped.
  bool viewable = XGetWindowAttributes(display, xid, &attributes) && attributes.map_state == IsViewable;
  XCloseDisplay(display);
  return viewable;
}

// X maps a window a moment after GTK asked for it.
bool mapped_within(unsigned long xid, std::chrono::milliseconds limit) {
  return corvane::testing::eventually([xid] { return mapped(xid); }, limit, std::chrono::milliseconds(20));
}

WindowSettings hidden_island() {
  auto island = test_support::app_island_settings();
  // The window must not appear at startup, so that in the tests below its mapping can only follow
  // from show().
  island.visible = false;
  return island;
}

// show() in setup, long before the page can speak: the window maps right after the page's first
// message has been handled, so its first frame does not hold that message up.
TEST(window, a_shown_window_maps_once_its_page_has_spoken) {
  // Setup fills in both values, and the command handler and its thread read them later. Shared
  // ownership keeps them alive for whichever callback finishes last.
  auto xid = std::make_shared<std::atomic<unsigned long>>(0);
  auto shown = std::make_shared<std::atomic<std::chrono::steady_clock::time_point>>();
  auto run = test_support::run_page(
      "speaks",
      [xid, shown](command_table& table, std::shared_ptr<test_support::page_run> run) {
        table.add_sync("spoke", {}, [xid, shown, run](const nlohmann::json&, const app_handle& app) -> reply {
          // Sampled while the first message is still being handled, when the window should not be
          // mapped yet.
          run->reports["mapped_while_speaking"] = mapped(*xid);
          // A page slower than the window's 5 s deadline gets its window before it speaks, as
          // the next test wants; a machine that loaded says nothing about this case.
          run->reports["spoke_late"] = std::chrono::steady_clock::now() - shown->load() > std::chrono::milliseconds(4500);
          // Waiting happens on another thread because the handler has to return before the window
          // can map.
          std::thread([app, xid, run] {
            bool after = mapped_within(*xid, std::chrono::seconds(3));
            // The result is stored in the same task that then asks for the exit, so the report is
            // in place before the run ends.
            app.run_on_ui([app, run, after] {
              run->reports["mapped_after"] = after;
              app.exit(0);
            });
          }).detach();
          return nullptr;
        });
      },
      [xid, shown](builder& b) {
        b.setup([xid, shown](const app_handle& app) -> std::expected<void, std::string> {
          auto island = app.get_window("island");
          auto handle = island->native_handle();
          if (!handle) return std::unexpected(handle.error());
          *xid = *handle;
          // The clock is read just before show(), so the measured delay is never shorter than the
          // real one. The 4.5 s limit leaves another half second before the 5 s deadline.
          shown->store(std::chrono::steady_clock::now());
          return island->show();
        });
      },
      hidden_island());
  ASSERT_EQ(run.status, 0);
  // A page that spoke after 4.6 s, say, counts as late, and only the final mapping is checked. One
  // that spoke after 1 s must also have found its window unmapped.
  if (run.reports["spoke_late"] == true)
    std::printf("the page spoke only after the window's deadline: whether it waited is not told\n");
  else
    EXPECT_EQ(run.reports["mapped_while_speaking"], false);
  EXPECT_EQ(run.reports["mapped_after"], true);
}

// A page that never speaks still gets its window once the deadline has passed.
TEST(window, a_page_that_never_speaks_gets_its_window_at_the_deadline) {
  // Both start at the value that fails the test, so a thread that never got to measure cannot pass
  // it.
  std::atomic<bool> early{true}, late{false};
  int status = test_support::run_app(
      "silent",
      [&](builder& b) {
        b.setup([&](const app_handle& app) -> std::expected<void, std::string> {
          auto island = app.get_window("island");
          auto xid = island->native_handle();
          if (!xid) return std::unexpected(xid.error());
          // The thread writes through references to the test's locals, so both results are stored
          // before app.exit lets run_app return.
          std::thread([app, xid = *xid, &early, &late] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            early = mapped(xid);
            // Counted from the 2 s mark, this waits until about 12 s after show(), which leaves
            // some 7 s beyond the 5 s deadline for a slow machine.
            late = mapped_within(xid, std::chrono::seconds(10));
            app.exit(0);
          }).detach();
          return island->show();
        });
      },
      hidden_island());
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(early) << "mapped before the page spoke or the deadline passed";
  EXPECT_TRUE(late);
}

TEST(shortcuts, a_registered_shortcut_reaches_the_handler) {
  Display* keyboard = XOpenDisplay(nullptr);
  ASSERT_NE(keyboard, nullptr);
  std::optional<shortcut> fired;
  int status = run_app("none", [&](builder& b) {
    b.global_shortcuts([&fired](const app_handle& app, const shortcut& keys, bool pressed) {
      // The handler is told of releases as well as presses; only the press is recorded and ends
      // the run.
      if (!pressed) return;
      fired = keys;
      app.exit(0);
    });
    b.setup([keyboard](const app_handle& app) -> std::expected<void, std::string> {
      // The shortcut must be registered before the keys are sent, or the press would have no one
      // to catch it. If registration fails, no key is sent and setup returns the error.
      if (auto bound = app.register_shortcut({shortcut::alt, "Space"}); !bound) return bound;
      press(keyboard, {XK_Alt_L, XK_space});
      return {};
    });
  });
  XCloseDisplay(keyboard);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fired.has_value());
  EXPECT_EQ(*fired, (shortcut{shortcut::alt, "Space"}));
}

TEST(shortcuts, a_combination_another_program_holds_is_refused) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // This separate connection plays the other program. X lets only one client grab a given key and
  // modifier combination on a window, and the grab lasts as long as the connection, so it stays
  // open until the app has ended.
  XGrabKey(other, XKeysymToKeycode(other, XK_n), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  // Waits until the server has processed the grab, so that the app's attempt is sure to come
  // second.
  XSync(other, False);
  std::string refusal;
  int status = run_app("none", [&](builder& b) {
    b.global_shortcuts([](const app_handle&, const shortcut&, bool) {});
    b.setup([&refusal](const app_handle& app) -> std::expected<void, std::string> {
      auto taken = app.register_shortcut({shortcut::control | shortcut::alt, "KeyN"});
      // A free combination is tried after the refused one to show that a refusal does not spoil
      // later registrations. If it fails, exit code 4 reveals it.
      auto free = app.register_shortcut({shortcut::alt | shortcut::shift, "Space"});
      refusal = taken ? "registered" : taken.error();
      app.exit(free ? 0 : 4);
      return {};
    });
  });
  XCloseDisplay(other);
  EXPECT_EQ(status, 0);
  EXPECT_NE(refusal.find("already taken"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace corvane::framework
