#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "page_files.hpp"

namespace {

// What the shell, the framework, the key store and the update check read from the context.
TEST(app_context, carries_the_identity) {
  const auto context = corvane::make_app_context({});
  EXPECT_EQ(context.product_name, "Corvane");
  EXPECT_EQ(context.version, CORVANE_PROJECT_VERSION);  // CMake's project() version
  EXPECT_EQ(context.identifier, "kr.corvane.app");
  EXPECT_EQ(context.description, "Corvane — 화면을 같이 보는 AI");
}

TEST(app_context, describes_the_island_window_as_created_hidden_and_unfocused) {
  const auto w = corvane::make_app_context({}).window;
  EXPECT_EQ(w.label, "island");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Corvane");
  EXPECT_EQ(w.width, 1180);
  EXPECT_EQ(w.height, 520);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.maximizable);
  EXPECT_FALSE(w.minimizable);
  EXPECT_TRUE(w.closable);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.shadow);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.focused);
  EXPECT_TRUE(w.focusable);
  EXPECT_TRUE(w.file_drop);
  EXPECT_FALSE(w.zoom_keys);
  EXPECT_TRUE(w.persistent_storage);
}

TEST(app_context, serves_the_page_files_it_was_given) {
  corvane::testing_support::page_files files;
  files.add("/index.html", "<p>hi</p>");
  const auto context = corvane::make_app_context(files.entries());
  EXPECT_EQ(context.assets.entries().size(), 1u);
  EXPECT_EQ(context.assets.max_unpacked(), corvane::asset_unpacked_cap);
  const auto served = corvane::serve_asset(context.assets, "/");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->media_type, "text/html");
}

}  // namespace

namespace {

// The bridge asks before running a framework operation for the page; the app's own commands
// never come here.
TEST(page_permissions, allow_queries_and_events_only_for_the_island_on_the_app_origin) {
  const auto permissions = corvane::make_app_context({}).permissions;
  EXPECT_EQ(permissions.window, "island");
  EXPECT_EQ(permissions.operations.size(), 92u);
  struct row {
    const char* name;
    std::string_view operation;
    std::string_view window;
    bool own_origin;
    bool allowed;
  };
  const row rows[] = {
      {"version query", "app:version", "island", true, true},
      {"event subscription", "event:listen", "island", true, true},
      {"window query", "window:is_focused", "island", true, true},
      {"toggle maximise", "window:toggle_maximize", "island", true, true},
      {"focus request", "window:set_focus", "island", true, false},
      {"show", "window:show", "island", true, false},
      {"click-through", "window:set_ignore_cursor_events", "island", true, false},
      {"opener", "opener:open_url", "island", true, false},
      {"autostart", "autostart:enable", "island", true, false},
      {"global shortcut", "global_shortcut:register", "island", true, false},
      {"another window", "app:version", "other", true, false},
      {"a remote page", "app:version", "island", false, false},
      {"empty operation", "", "island", true, false},
      {"prefix of an operation", "app:vers", "island", true, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(permissions.allows(r.operation, r.window, r.own_origin), r.allowed) << r.name;
  }
}

}  // namespace
