// The drop catcher against a real X server: the test plays a file manager's side of a drag and
// drop (the XDND messages and the selection answer) towards the catcher window.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/drop_catcher.hpp"

namespace corvane::platform {
namespace {

class xdnd_source {
 public:
  // The nth request for the addresses gets answers[n] (the last one once they run out); an
  // answer of nothing refuses the request.
  explicit xdnd_source(std::string uris) : xdnd_source(std::vector<std::optional<std::string>>{std::move(uris)}) {}
  explicit xdnd_source(std::vector<std::optional<std::string>> answers) : answers_(std::move(answers)) {
    dpy_ = XOpenDisplay(nullptr);
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, win_, StructureNotifyMask);
    XSetSelectionOwner(dpy_, atom("XdndSelection"), win_, CurrentTime);
    XSync(dpy_, False);
  }
  ~xdnd_source() {
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
  }
  Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

  void send(Window target, const char* type, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(win_);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(dpy_, target, False, NoEventMask, &ev);
    XSync(dpy_, False);
  }
  void enter(Window t, const char* type) { send(t, "XdndEnter", 5L << 24, long(atom(type)), 0, 0); }
  void position(Window t, int x, int y) { send(t, "XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(atom("XdndActionCopy"))); }
  void leave(Window t) { send(t, "XdndLeave", 0, 0, 0, 0); }
  void drop(Window t) { send(t, "XdndDrop", 0, CurrentTime, 0, 0); }

  // Answers the target's requests for the dragged addresses; notes its status and finish.
  void serve() {
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == SelectionRequest) {
        auto& rq = ev.xselectionrequest;
        const auto& answer = answers_[std::min(std::size_t(requests), answers_.size() - 1)];
        if (answer)
          XChangeProperty(dpy_, rq.requestor, rq.property, rq.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(answer->data()), int(answer->size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = rq.requestor;
        reply.xselection.selection = rq.selection;
        reply.xselection.target = rq.target;
        reply.xselection.property = answer ? rq.property : None;
        reply.xselection.time = rq.time;
        XSendEvent(dpy_, rq.requestor, False, NoEventMask, &reply);
        ++requests;
      } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndStatus")) {
        accepted = (ev.xclient.data.l[1] & 1) != 0;
      } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndFinished")) {
        finished = true;
      }
    }
    XFlush(dpy_);
  }

  int requests = 0;
  bool accepted = false, finished = false;

 private:
  std::vector<std::optional<std::string>> answers_;
  Display* dpy_;
  Window win_;
};

class drop_catcher_x11 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under with-xvfb)";
    dpy = XOpenDisplay(nullptr);
    island = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 370, 0, 1180, 520, 0, 0, 0);
    XMapWindow(dpy, island);
    XSync(dpy, False);
    auto made = create_drop_catcher(island, [this](const file_drop& d) { seen.push_back(d); });
    ASSERT_TRUE(made) << made.error();
    catcher = std::move(*made);
    catcher->show(370, 0, 1180, 216);
    pump(std::chrono::milliseconds(200), [] { return false; });
  }
  void TearDown() override {
    catcher.reset();
    XDestroyWindow(dpy, island);
    XCloseDisplay(dpy);
  }

  template <class Pred>
  bool pump(std::chrono::milliseconds limit, Pred done, xdnd_source* src = nullptr) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (src) src->serve();
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  Display* dpy = nullptr;
  Window island = 0;
  std::unique_ptr<drop_catcher> catcher;
  std::vector<file_drop> seen;
};

constexpr const char* two_files_and_a_link =
    "file:///tmp/report%20draft.docx\r\nhttps://example.com/page\r\nfile:///tmp/%ED%95%9C%EA%B8%80.txt\r\n";

TEST_F(drop_catcher_x11, files_enter_then_drop_with_island_relative_positions) {
  xdnd_source src(two_files_and_a_link);
  const Window target = catcher->native();
  src.enter(target, "text/uri-list");
  src.position(target, 500, 100);
  ASSERT_TRUE(pump(std::chrono::seconds(5), [&] { return !seen.empty(); }, &src));
  EXPECT_EQ(seen[0].what, file_drop::kind::enter);
  // The web address is not a local file and is left out; escapes are decoded.
  EXPECT_EQ(seen[0].paths, (std::vector<std::string>{"/tmp/report draft.docx", "/tmp/한글.txt"}));
  EXPECT_EQ(seen[0].x, 130);
  EXPECT_EQ(seen[0].y, 100);
  pump(std::chrono::milliseconds(100), [] { return false; }, &src);
  EXPECT_TRUE(src.accepted);

  src.position(target, 600, 50);
  src.drop(target);
  ASSERT_TRUE(pump(std::chrono::seconds(5), [&] { return seen.size() >= 2 && src.finished; }, &src));
  EXPECT_EQ(seen[1].what, file_drop::kind::drop);
  EXPECT_EQ(seen[1].paths, seen[0].paths);
  EXPECT_EQ(seen[1].x, 230);
  EXPECT_EQ(seen[1].y, 50);
  // The toolkit's leave before the drop is not reported as a leave.
  pump(std::chrono::milliseconds(200), [] { return false; }, &src);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(drop_catcher_x11, files_that_leave_again_report_leave_with_no_paths) {
  xdnd_source src("file:///tmp/a.txt\r\n");
  const Window target = catcher->native();
  src.enter(target, "text/uri-list");
  src.position(target, 400, 20);
  ASSERT_TRUE(pump(std::chrono::seconds(5), [&] { return !seen.empty(); }, &src));
  src.leave(target);
  ASSERT_TRUE(pump(std::chrono::seconds(5), [&] { return seen.size() >= 2; }, &src));
  EXPECT_EQ(seen[1].what, file_drop::kind::leave);
  EXPECT_TRUE(seen[1].paths.empty());
  // The screen origin in island coordinates.
  EXPECT_EQ(seen[1].x, -370);
  EXPECT_EQ(seen[1].y, 0);
}

// The addresses are read again for the drop. When they can no longer be read, the page still
// hears the drop that ends the drag it was told about, with no paths.
TEST_F(drop_catcher_x11, a_drop_whose_addresses_cannot_be_read_again_still_reports_the_drop) {
  const std::pair<const char*, std::optional<std::string>> second_answers[] = {
      {"no local file any more", "https://example.com/moved\r\n"},
      {"request refused", std::nullopt},
  };
  for (const auto& [label, second] : second_answers) {
    SCOPED_TRACE(label);
    seen.clear();
    xdnd_source src(std::vector<std::optional<std::string>>{"file:///tmp/a.txt\r\n", second});
    const Window target = catcher->native();
    src.enter(target, "text/uri-list");
    src.position(target, 500, 100);
    ASSERT_TRUE(pump(std::chrono::seconds(5), [&] { return !seen.empty(); }, &src));
    ASSERT_EQ(seen[0].what, file_drop::kind::enter);
    src.drop(target);
    ASSERT_TRUE(pump(std::chrono::seconds(5), [&] { return seen.size() >= 2 && src.finished; }, &src));
    EXPECT_EQ(src.requests, 2);
    EXPECT_EQ(seen[1].what, file_drop::kind::drop);
    EXPECT_TRUE(seen[1].paths.empty());
    EXPECT_EQ(seen[1].x, 130);
    EXPECT_EQ(seen[1].y, 100);
    pump(std::chrono::milliseconds(200), [] { return false; }, &src);
    EXPECT_EQ(seen.size(), 2u);
  }
}

TEST_F(drop_catcher_x11, a_drag_without_local_files_reports_nothing_and_is_refused) {
  xdnd_source src("https://example.com/only-a-link\r\n");
  const Window target = catcher->native();
  src.enter(target, "text/uri-list");
  src.position(target, 400, 20);
  pump(std::chrono::milliseconds(500), [&] { return src.requests > 0 && !src.accepted; }, &src);
  src.position(target, 410, 20);
  pump(std::chrono::milliseconds(300), [] { return false; }, &src);
  EXPECT_FALSE(src.accepted);
  src.drop(target);
  pump(std::chrono::milliseconds(500), [&] { return src.finished; }, &src);
  EXPECT_TRUE(seen.empty());
}

TEST_F(drop_catcher_x11, a_text_drag_is_never_asked_for_its_data) {
  xdnd_source src("hello");
  const Window target = catcher->native();
  src.enter(target, "text/plain");
  src.position(target, 400, 20);
  pump(std::chrono::milliseconds(500), [] { return false; }, &src);
  EXPECT_EQ(src.requests, 0);
  EXPECT_FALSE(src.accepted);
  src.leave(target);
  pump(std::chrono::milliseconds(200), [] { return false; }, &src);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace corvane::platform
