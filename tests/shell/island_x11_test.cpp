// The island on a real X server: the shell on the real framework (island_harness) with a test
// page, driven by XTest. One harness serves the whole suite, in file order.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xsettings_manager.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string harness_path = std::string(CORVANE_BINARY_DIR) + "/tests/shell/shell_island_harness";
// The same harness on a platform whose pointer probe cannot be opened.
const std::string no_probe_harness_path =
    std::string(CORVANE_BINARY_DIR) + "/tests/shell/shell_island_harness_no_probe";

// A started harness whose standard error is read line by line.
class harness {
 public:
  explicit harness(const std::string& path = harness_path) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] {
      std::string pending;
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        pending.append(buf, size_t(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
          std::lock_guard hold(lock_);
          lines_.push_back(pending.substr(0, nl));
          changed_.notify_all();
        }
      }
      close(fd);
    });
  }
  ~harness() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      wait_exit(5s);
      if (pid_ > 0) kill(pid_, SIGKILL), wait_exit(5s);
    }
    if (reader_.joinable()) reader_.join();
  }

  // The first line holding text, waiting up to limit for it. The limits leave room for a loaded
  // machine, where the sanitized harness and its web process may stall for seconds; they cost
  // nothing while the line comes.
  std::optional<std::string> wait_line(const std::string& text, std::chrono::milliseconds limit = 30s) {
    std::unique_lock hold(lock_);
    std::optional<std::string> found;
    changed_.wait_for(hold, limit, [&] {
      for (auto& l : lines_)
        if (l.find(text) != std::string::npos) return (found = l), true;
      return false;
    });
    return found;
  }
  // Whether text has shown up in n lines within limit.
  bool wait_count(const std::string& text, int n, std::chrono::milliseconds limit = 30s) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, limit, [&] { return count_locked(text) >= n; });
  }
  int count(const std::string& text) {
    std::lock_guard hold(lock_);
    return count_locked(text);
  }
  std::string all() {
    std::lock_guard hold(lock_);
    std::string s;
    for (auto& l : lines_) s += l + "\n";
    return s;
  }
  // The exit status, or -1 when it does not end in time.
  int wait_exit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

 private:
  int count_locked(const std::string& text) const {
    int n = 0;
    for (auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }

  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class island_x11 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs a display (run under with-xvfb)";
    // A window under the whole screen, mapped before the island, records the clicks that pass
    // through.
    below = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1920, 1080, 0, 0, 0);
    XSelectInput(dpy, below, ButtonPressMask);
    XMapWindow(dpy, below);
    XSync(dpy, False);
    app = new harness();
    auto line = app->wait_line("harness: island ", 90s);
    ASSERT_TRUE(line) << app->all();
    island = std::stoul(line->substr(line->find("island ") + 7));
    ASSERT_TRUE(app->wait_line("ui: ready", 90s)) << app->all();
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
    if (dpy) XCloseDisplay(dpy);
  }

  static void move(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XSync(dpy, False);
  }
  static void click(int x, int y) {
    move(x, y);
    std::this_thread::sleep_for(60ms);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XSync(dpy, False);
    std::this_thread::sleep_for(30ms);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
  }
  // Whether the window below got a button press within limit.
  static bool below_pressed(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      XEvent ev;
      if (XCheckWindowEvent(dpy, below, ButtonPressMask, &ev)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  static inline Display* dpy = nullptr;
  static inline Window below = 0;
  static inline Window island = 0;
  static inline harness* app = nullptr;
};

TEST_F(island_x11, sits_at_the_top_centre_of_the_primary_screen) {
  Window child = 0;
  int x = 0, y = 0;
  ASSERT_TRUE(XTranslateCoordinates(dpy, island, DefaultRootWindow(dpy), 0, 0, &x, &y, &child));
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy, island, &attrs));
  EXPECT_EQ(x, (1920 - 1180) / 2);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(attrs.width, 1180);
  EXPECT_EQ(attrs.map_state, IsViewable);
  EXPECT_TRUE(app->wait_line("[corvane] 열기 단축키: Alt + Space"));
  EXPECT_TRUE(app->wait_line("answer shortcut ok \"Alt + Space\""));
}

TEST_F(island_x11, refused_arguments_and_unknown_commands_run_nothing) {
  const std::pair<const char*, const char*> answers[] = {
      {"short_list", "error invalid args `rect` for command `set_hit_rect`: invalid length 3, expected struct Rect with 4 elements"},
      {"rect_string", "error invalid args `rect` for command `set_hit_rect`: invalid type: string \"wide\", expected struct Rect"},
      {"shown_missing", "error invalid args `shown` for command `set_shown`"},
      {"lang_number", "error invalid args `lang` for command `set_lang`"},
      {"unknown", "error "},
      {"foreign_link", "error 열 수 없는 주소예요"},
      {"ask", "ok null"},  // nothing connected: a nolink event, and the command succeeds
      {"lyrics_fraction", "error invalid args `durMs` for command `media_lyrics`"},
      {"confirm_unknown_id", "ok null"},
      {"confirm_without_ok", "error invalid args `ok` for command `answer_confirm`"},
      {"stop_nothing", "ok null"},
      {"list_rect", "ok null"},
      // The first run turned start with the login on; the page turns it off again.
      {"autostart_first", "ok true"},
      {"autostart_off", "ok false"},
      {"autostart_after", "ok false"},
  };
  for (auto [label, want] : answers) {
    auto line = app->wait_line(std::string("answer ") + label + " ");
    ASSERT_TRUE(line) << label << "\n" << app->all();
    EXPECT_NE(line->find(want), std::string::npos) << *line;
  }
  EXPECT_NE(app->wait_line("answer unknown ")->find("quit"), std::string::npos);
}

TEST_F(island_x11, a_click_outside_the_hit_rectangle_reaches_the_window_below) {
  // Inside the island window's area, outside the 200 × 100 capsule.
  click(1000, 300);
  EXPECT_TRUE(below_pressed(30s)) << "the window below never got the click";
  EXPECT_TRUE(app->wait_line("ui: event outside null")) << app->all();
  EXPECT_EQ(app->count("page mousedown"), 0);
}

TEST_F(island_x11, hover_and_a_click_inside_the_hit_rectangle_reach_the_island) {
  move(450, 50);
  ASSERT_TRUE(app->wait_line("ui: event hover true")) << app->all();
  std::this_thread::sleep_for(200ms);  // the input shape follows on the UI thread
  click(460, 50);
  EXPECT_TRUE(app->wait_line("ui: page mousedown")) << app->all();
  EXPECT_FALSE(below_pressed(300ms));
  move(1000, 600);
  EXPECT_TRUE(app->wait_line("ui: event hover false")) << app->all();
  EXPECT_EQ(app->count("event hover true"), 1);
}

// This page folds at every toggle: judged a fold (the page shows the island open), the shortcut
// leaves the keyboard where it was, since a folded island holds none.
TEST_F(island_x11, the_shortcut_toggles_once_and_a_fold_takes_no_focus) {
  const KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L), space = XKeysymToKeycode(dpy, XK_space);
  XTestFakeKeyEvent(dpy, alt, True, 0);
  XTestFakeKeyEvent(dpy, space, True, 0);
  XTestFakeKeyEvent(dpy, space, False, 0);
  XTestFakeKeyEvent(dpy, alt, False, 0);
  XSync(dpy, False);
  ASSERT_TRUE(app->wait_line("ui: event toggle ")) << app->all();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app->count("ui: event toggle "), 1);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  EXPECT_NE(focus, island);
}

TEST_F(island_x11, folded_away_every_click_passes_and_the_top_edge_reveals) {
  // The toggle above made the page report nothing shown.
  ASSERT_TRUE(app->wait_line("ui: folded")) << app->all();
  while (below_pressed(50ms)) {
  }
  const int page_presses = app->count("page mousedown");
  click(460, 50);  // where the capsule was
  EXPECT_TRUE(below_pressed(30s)) << "the window below never got the click";
  move(960, 0);
  EXPECT_EQ(app->count("page mousedown"), page_presses);
  // The reveal repeats while the pointer rests.
  EXPECT_TRUE(app->wait_count("ui: event reveal \"hover\"", 2)) << app->all();
  EXPECT_TRUE(app->wait_count("[corvane] reveal: hover", 2)) << app->all();
  move(1000, 700);
}

TEST_F(island_x11, a_second_launch_hands_over_and_exits_0) {
  const int before = app->count("ui: event toggle ");
  harness second;
  EXPECT_EQ(second.wait_exit(60s), 0) << second.all();
  EXPECT_TRUE(app->wait_line("[corvane] 이미 켜져 있어서 떠 있는 섬을 불러요")) << app->all();
  EXPECT_TRUE(app->wait_count("ui: event toggle ", before + 1)) << app->all();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app->count("ui: event toggle "), before + 1) << "one launch, one toggle";
}

// A desktop that changes its scale under the running island: the watcher must map the page's
// hit rectangle with the scale of the moment, not the one it started with. Its own harness, so
// the scale change leaves the suite above alone.
class island_scale_x11 : public testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs a display (run under with-xvfb)";
    ASSERT_TRUE(desktop.ok());
    desktop.set_window_scale(1);
    app = std::make_unique<harness>();
    auto line = app->wait_line("harness: island ", 90s);
    ASSERT_TRUE(line) << app->all();
    island = std::stoul(line->substr(line->find("island ") + 7));
    ASSERT_TRUE(app->wait_line("ui: ready", 90s)) << app->all();
  }
  void TearDown() override {
    app.reset();
    if (dpy) XCloseDisplay(dpy);
  }

  // The island's outer box on the screen, once its width is want_width.
  std::optional<std::array<int, 4>> island_box(int want_width, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      XWindowAttributes attrs;
      Window child = 0;
      int x = 0, y = 0;
      if (XGetWindowAttributes(dpy, island, &attrs) &&
          XTranslateCoordinates(dpy, island, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) &&
          attrs.width == want_width)
        return std::array<int, 4>{x, y, attrs.width, attrs.height};
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
  }

  corvane::test_support::xsettings_manager desktop;
  Display* dpy = nullptr;
  Window island = 0;
  std::unique_ptr<harness> app;
};

TEST_F(island_scale_x11, the_hit_rectangle_follows_a_change_of_scale) {
  ASSERT_TRUE(island_box(1180, 30s)) << "the island did not start at scale 1";
  desktop.set_window_scale(2);
  auto box = island_box(2360, 30s);
  ASSERT_TRUE(box) << "the island never took scale 2";
  const auto [wx, wy, ww, wh] = *box;
  // The capsule is 200 × 100 CSS pixels at the top-left corner: at scale 2 this point lies in
  // it, at scale 1 it would lie outside. The watcher re-reads the geometry every 2 s near the
  // island.
  XTestFakeMotionEvent(dpy, -1, wx + 300, wy + 150, 0);
  XSync(dpy, False);
  EXPECT_TRUE(app->wait_line("ui: event hover true")) << app->all();
  XTestFakeMotionEvent(dpy, -1, wx + 450, wy + 150, 0);
  XSync(dpy, False);
  EXPECT_TRUE(app->wait_line("ui: event hover false")) << app->all();
}

// Without the pointer probe the island could never catch the mouse: start-up fails instead of
// leaving a window nobody can click.
TEST(island_start, a_hover_watcher_that_cannot_start_ends_start_up) {
  harness app(no_probe_harness_path);
  EXPECT_EQ(app.wait_exit(90s), 1) << app.all();
  EXPECT_TRUE(app.wait_line(
      "[corvane] Corvane를 시작하지 못했어요: 마우스를 지켜보지 못해요: the display cannot be opened"))
      << app.all();
  EXPECT_EQ(app.count("harness: island "), 0);
}

}  // namespace
