// The page never leaves the app's origin; only the user's own click on a link opens it outside.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/testing.hpp"
#include "support/test_app.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace corvane::framework {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The desktop's "browser" for https is a script that records the address it was given.
fs::path install_recording_browser() {
  fs::path data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
  fs::path record = data / "opened";
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  auto script = data / "browser.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << record.string() << "\"\n";
  ::chmod(script.c_str(), 0755);
  std::ofstream(data / "applications" / "recording-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=browser\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/https;\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/https=recording-browser.desktop\n";
  return record;
}

struct click_state {
  app_handle app;
  fs::path record;
  int phase = 0;
};

// Waits for the scripted navigation to be refused (WebKit folds the two script attempts into
// one decision), clicks the link with
// the real pointer, then waits for the browser to have been started.
gboolean step(gpointer data) {
  auto* s = static_cast<click_state*>(data);
  if (s->phase == 0) {
    if (testing::refused_navigations(s->app) < 1) return G_SOURCE_CONTINUE;
    auto inner = s->app.get_window("island")->inner_rect();
    Display* d = XOpenDisplay(nullptr);
    XTestFakeMotionEvent(d, -1, inner->x + inner->width / 2, inner->y + inner->height / 2, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XCloseDisplay(d);
    s->phase = 1;
    return G_SOURCE_CONTINUE;
  }
  if (!fs::exists(s->record)) return G_SOURCE_CONTINUE;
  s->app.exit(0);
  delete s;
  return G_SOURCE_REMOVE;
}

TEST(navigation, stays_on_the_app_origin_and_opens_clicked_links_outside) {
  fs::path record = install_recording_browser();
  auto run = test_support::run_page(
      "links",
      [record](command_table& table, std::shared_ptr<test_support::page_run>) {
        table.add_sync("ready", {}, [record](const json&, const app_handle& app) -> reply {
          g_timeout_add(20, step, new click_state{app, record});
          return nullptr;
        });
      },
      [](builder& b) { b.opener(); });
  ASSERT_EQ(run.status, 0) << "the clicked link never reached the browser";
  std::ifstream in(record);
  std::stringstream opened;
  opened << in.rdbuf();
  EXPECT_EQ(opened.str(), "https://example.com/clicked\n") << "scripted navigation must not open anything";
}

// Page script takes the top frame to a document a frame of the page may hold (about:srcdoc, the
// app's empty file) or to about:blank. Each is refused, and the page that loaded at start is
// still there to hear of it.
TEST(navigation, the_top_frame_never_leaves_its_page) {
  struct refusals {
    app_handle app;
    int before;
  };
  auto run = test_support::run_page("stays", [](command_table& table, std::shared_ptr<test_support::page_run>) {
    table.add_sync("leave", {}, [](const json&, const app_handle& app) -> reply {
      g_timeout_add(20, +[](gpointer data) -> gboolean {
        auto* seen = static_cast<refusals*>(data);
        if (testing::refused_navigations(seen->app) == seen->before) return G_SOURCE_CONTINUE;
        seen->app.emit("corvane://still_here", nullptr);
        delete seen;
        return G_SOURCE_REMOVE;
      }, new refusals{app, testing::refused_navigations(app)});
      return nullptr;
    });
  });
  ASSERT_EQ(run.status, 0) << "the page was not there to hear a refusal; reports: " << json(run.reports).dump();
  for (const char* away : {"about:srcdoc", "/blank.html", "about:blank"})
    EXPECT_EQ(run.reports[away], "the page loaded at start") << "after the top frame was taken to " << away;
}

}  // namespace
}  // namespace corvane::framework
