// The desktop tools against a real X server, clipboard and trash: run on a fresh Xvfb with a
// throw-away home (tests/support/with-xvfb). GTK owns the clipboard on this test's main thread,
// as it does on the app's UI thread; the tool runs on a worker meanwhile, and separate X
// connections stand in for the other apps.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/registry.hpp"
// After the registry: the shared fixtures use its call and outcome records.
#include "../support.hpp"
#include "base/foreground.hpp"
#include "platform/apps.hpp"
#include "platform/process.hpp"
#include "tools/bodies/clipboard.hpp"
#include "tools/bodies/trash.hpp"
#include "temp_dir.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the work on a worker thread while this thread turns GTK's main loop, as the app's UI
// thread would.
template <class F>
auto with_ui_loop(F work) {
  std::optional<std::invoke_result_t<F&>> result;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result.emplace(work());
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  return std::move(*result);
}

ToolOutcome run_tool(std::string_view name, nlohmann::json input, event_sink* app) {
  auto turn = testing::make_turn(app);
  tool_body body = find_tool_body(name);
  return testing::run_co(body(*turn, ToolCall{"cc-1", std::string(name), std::move(input)}));
}

struct display_closer {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using display_ptr = std::unique_ptr<Display, display_closer>;

display_ptr open_display() { return display_ptr(XOpenDisplay(nullptr)); }

// Asks the clipboard's owner for its text as another app does; none when nobody answers.
std::optional<std::string> read_clipboard(Display* d, Window requestor) {
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom into = XInternAtom(d, "CORVANE_TEST_PASTE", False);
  XConvertSelection(d, clipboard, utf8, into, requestor, CurrentTime);
  XFlush(d);
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    XEvent ev;
    if (!XCheckTypedWindowEvent(d, requestor, SelectionNotify, &ev)) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    if (ev.xselection.property == None) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, requestor, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data);
    std::string text(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
  }
  return std::nullopt;
}

// A small window of another app that records the keys it receives.
struct recording_window {
  display_ptr d = open_display();
  Window w = 0;

  recording_window() {
    w = XCreateSimpleWindow(d.get(), DefaultRootWindow(d.get()), 100, 100, 200, 100, 0, 0, 0xffffff);
    XSelectInput(d.get(), w, KeyPressMask | KeyReleaseMask | StructureNotifyMask | PropertyChangeMask);
    XMapWindow(d.get(), w);
    XEvent ev;
    do XWindowEvent(d.get(), w, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
  }

  // "press Control_L", "release v", ... in order, as they arrive within the wait.
  std::vector<std::string> keys(std::size_t expected) {
    std::vector<std::string> out;
    for (auto until = std::chrono::steady_clock::now() + 3s;
         out.size() < expected && std::chrono::steady_clock::now() < until;) {
      XEvent ev;
      if (!XCheckWindowEvent(d.get(), w, KeyPressMask | KeyReleaseMask, &ev)) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      const char* name = XKeysymToString(XLookupKeysym(&ev.xkey, 0));
      out.push_back(std::string(ev.type == KeyPress ? "press " : "release ") + (name ? name : "?"));
    }
    return out;
  }
};

class desktop_tools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under with-xvfb)";
    install_clipboard(desktop_clipboard());
  }
  void SetUp() override { last_foreground_window = 0; }

  testing::recording_sink app_;
};

TEST_F(desktop_tools, CopiedTextReadsBackInAnotherApp) {
  for (std::string text : {"한글 복사 🎉 done", ""}) {
    auto read = with_ui_loop([&] {
      auto outcome = run_tool("copy_text", {{"text", text}}, &app_);
      EXPECT_TRUE(outcome.ok);
      EXPECT_EQ(testing::first_text(outcome), "복사했어요.");
      auto other = open_display();
      Window requestor = XCreateSimpleWindow(other.get(), DefaultRootWindow(other.get()), 0, 0, 1, 1, 0, 0, 0);
      return read_clipboard(other.get(), requestor);
    });
    EXPECT_EQ(read, text);
  }
}

TEST_F(desktop_tools, ClipboardToolsNeedTheApp) {
  for (const char* tool : {"copy_text", "paste_text"}) {
    auto outcome = run_tool(tool, {{"text", "x"}}, nullptr);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(testing::first_text(outcome), "앱이 아직 준비되지 않았어요") << tool;
  }
}

TEST_F(desktop_tools, PasteTypesCtrlVIntoTheRememberedWindow) {
  recording_window target;
  last_foreground_window = target.w;
  const std::string text = "붙여 넣기 ✅ 확인";
  auto seen = with_ui_loop([&] {
    auto outcome = run_tool("paste_text", {{"text", text}}, &app_);
    EXPECT_EQ(testing::first_text(outcome), "붙여 넣었어요.");
    EXPECT_TRUE(outcome.ok);
    auto keys = target.keys(4);
    // The window now answers its paste shortcut as an app does: it asks for the clipboard.
    auto pasted = read_clipboard(target.d.get(), target.w);
    return std::pair{keys, pasted};
  });
  EXPECT_EQ(seen.first,
            (std::vector<std::string>{"press Control_L", "press v", "release v", "release Control_L"}));
  EXPECT_EQ(seen.second, text);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(target.d.get(), &focus, &revert);
  EXPECT_EQ(focus, target.w);
}

TEST_F(desktop_tools, WithoutAWindowToPasteIntoTheTextStaysCopied) {
  recording_window gone;
  const Window gone_id = gone.w;
  XDestroyWindow(gone.d.get(), gone.w);
  XSync(gone.d.get(), False);
  for (std::uint64_t window : {std::uint64_t{0}, std::uint64_t{gone_id}}) {
    last_foreground_window = window;
    auto read = with_ui_loop([&] {
      auto outcome = run_tool("paste_text", {{"text", "남은 글"}}, &app_);
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(testing::first_text(outcome), "붙여 넣을 창을 모르겠어요. 클립보드에 복사해 뒀어요.");
      auto other = open_display();
      Window requestor = XCreateSimpleWindow(other.get(), DefaultRootWindow(other.get()), 0, 0, 1, 1, 0, 0, 0);
      return read_clipboard(other.get(), requestor);
    });
    EXPECT_EQ(read, "남은 글") << window;
  }
}

// The tool's own index reads the folders the base directory variables name: here only a
// fixture folder, whose app leaves a marker when it runs.
TEST(OpenAppTool, StartsAnAppOfTheDesktopsFolders) {
  testing::temp_dir dir;
  ::setenv("XDG_DATA_DIRS", (dir / "share").c_str(), 1);
  testing::write_bytes(dir / "share/applications/marker.desktop",
                       "[Desktop Entry]\nType=Application\nName=Marker App\nName[ko]=표시 앱\nExec=/usr/bin/touch " +
                           (dir / "ran").string() + "\n");
  testing::recording_sink app;
  auto outcome = run_tool("open_app", {{"name", "표시"}}, &app);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(testing::first_text(outcome), "열었어요: 표시 앱");
  for (int i = 0; i < 200 && !fs::exists(dir / "ran"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(dir / "ran"));
}

// with-xvfb runs a D-Bus session: an app that starts itself over D-Bus and has no service
// there fails to open, with the bus's reason.
TEST(LaunchApp, AFailedDBusActivationIsAFailedLaunch) {
  testing::temp_dir dir;
  const fs::path entry = dir / "kr.corvane.test.NoSuchService.desktop";
  testing::write_bytes(entry, "[Desktop Entry]\nType=Application\nName=No Service\nDBusActivatable=true\nExec=/usr/bin/touch " +
                                  (dir / "spawned").string() + "\n");
  auto launched = platform::launch_target(entry.string());
  ASSERT_FALSE(launched);
  EXPECT_NE(launched.error().find("kr.corvane.test.NoSuchService"), std::string::npos) << launched.error();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(dir / "spawned"));
}

// The trash of the throw-away home that with-xvfb made; the tests refuse to run against any
// other, so they never touch a real user's trash.
class trash_tool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string temp = fs::temp_directory_path().string();
    if (!data_home || !home || !std::string_view(home).starts_with(temp) ||
        !std::string_view(data_home).starts_with(home))
      GTEST_FAIL() << "needs the throw-away home of tests/support/with-xvfb";
    trash_ = fs::path(data_home) / "Trash";
    set_replaced_file_trash(desktop_trash());
    // In the home, so that it shares the home's file system and its trash.
    std::string pattern = (fs::path(home) / "work-XXXXXX").string();
    work_ = mkdtemp(pattern.data());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  ToolOutcome delete_path(const fs::path& path) {
    testing::recording_sink app;
    return run_tool("delete_path", {{"path", path.string()}}, &app);
  }

  fs::path trash_, work_;
};

TEST_F(trash_tool, SendsAFileAndAFolderToTheTrashWithTheirInfo) {
  testing::write_bytes(work_ / "report.txt", "보고서");
  testing::write_bytes(work_ / "project/src/main.c", "int main;");
  for (const char* name : {"report.txt", "project"}) {
    const fs::path path = work_ / name;
    auto outcome = delete_path(path);
    EXPECT_TRUE(outcome.ok) << testing::first_text(outcome);
    EXPECT_EQ(testing::first_text(outcome), "휴지통으로 보냈어요: " + path.string());
    EXPECT_FALSE(fs::exists(path)) << name;
    EXPECT_TRUE(fs::exists(trash_ / "files" / name)) << name;
    const std::string info = testing::read_bytes(trash_ / "info" / (std::string(name) + ".trashinfo"));
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + path.string() + "\nDeletionDate=")) << info;
  }
  EXPECT_EQ(testing::read_bytes(trash_ / "files/project/src/main.c"), "int main;");
  EXPECT_EQ(testing::read_bytes(trash_ / "files/report.txt"), "보고서");
}

TEST_F(trash_tool, ALinkGoesToTheTrashAndWhatItPointsToStays) {
  testing::write_bytes(work_ / "kept/a.txt", "a");
  fs::create_directory_symlink(work_ / "kept", work_ / "shortcut");
  EXPECT_TRUE(delete_path(work_ / "shortcut").ok);
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "shortcut")));
  EXPECT_TRUE(fs::is_symlink(trash_ / "files/shortcut"));
  EXPECT_EQ(testing::read_bytes(work_ / "kept/a.txt"), "a");
}

TEST_F(trash_tool, APathTheTrashCannotTakeStaysAndFails) {
  testing::write_bytes(work_ / "keep.txt", "keep");
  // A trash that cannot be made: a plain file stands where its folder would be.
  fs::remove_all(trash_);
  testing::write_bytes(trash_, "not a folder");
  auto outcome = delete_path(work_ / "keep.txt");
  fs::remove(trash_);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(testing::first_text(outcome).starts_with("휴지통으로 보내지 못했어요: ")) << testing::first_text(outcome);
  EXPECT_EQ(testing::read_bytes(work_ / "keep.txt"), "keep");
}

// write_file with no question asked: the file it replaces is in the desktop's trash, where the
// user can put it back from.
TEST_F(trash_tool, AFileWriteFileReplacesIsInTheTrash) {
  const fs::path path = work_ / "report.txt";
  testing::write_bytes(path, "지난 보고서");
  testing::recording_sink app;
  auto outcome = run_tool("write_file", {{"path", path.string()}, {"text", "새 보고서"}}, &app);
  EXPECT_TRUE(outcome.ok) << testing::first_text(outcome);
  EXPECT_EQ(testing::first_text(outcome), "저장했어요: " + path.string() + " (예전 파일은 휴지통으로 옮겼어요)");
  EXPECT_EQ(testing::read_bytes(path), "새 보고서");
  EXPECT_EQ(testing::read_bytes(trash_ / "files/report.txt"), "지난 보고서");
  const std::string info = testing::read_bytes(trash_ / "info/report.txt.trashinfo");
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + path.string() + "\n")) << info;
}

// A command line that writes over files, run through the executor with confirmations off:
// nothing is asked, each old file is in the desktop's trash with the place it came from, and the
// command found it in place (sort sorted what was there).
TEST_F(trash_tool, ACommandKeepsTheFilesItWritesOverInTheTrash) {
  if (!platform::find_on_path("cc")) GTEST_SKIP() << "no C compiler";
  testing::write_bytes(work_ / "notes.txt", "b\na\n");
  testing::write_bytes(work_ / "a.out", "the old program");
  testing::write_bytes(work_ / "hello.c", "int main(void) { return 0; }\n");
  testing::recording_sink app;
  auto turn = testing::make_turn(&app, false);
  const std::string command = "cd '" + work_.string() + "' && sort -o notes.txt notes.txt && cc hello.c";
  auto run = testing::run_answering_no(turn, app, ToolCall{"cc-1", "run_command", {{"command", command}}});
  EXPECT_EQ(run.asked, "") << "a question was asked";
  EXPECT_TRUE(run.outcome.ok) << testing::first_text(run.outcome);
  EXPECT_EQ(testing::read_bytes(work_ / "notes.txt"), "a\nb\n");
  EXPECT_TRUE(testing::read_bytes(work_ / "a.out").starts_with("\x7f" "ELF"));
  for (auto [name, old] : {std::pair{"notes.txt", "b\na\n"}, std::pair{"a.out", "the old program"}}) {
    EXPECT_EQ(testing::read_bytes(trash_ / "files" / name), old) << name;
    const std::string info = testing::read_bytes(trash_ / "info" / (std::string(name) + ".trashinfo"));
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (work_ / name).string() + "\n")) << info;
  }
  for (const auto& entry : fs::directory_iterator(work_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left beside it: " << entry.path();
}

}  // namespace
}  // namespace corvane
