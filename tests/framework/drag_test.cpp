// A file dragged from another window onto the page, driven through the X server with XTest.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "framework/app_handle.hpp"
#include "support/test_app.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace corvane::framework {
namespace {

using nlohmann::json;

struct drag_script {
  Display* display = nullptr;
  int step = 0;
};

// Press on the source window, then move over the island in small steps and release there; one
// step per tick so GTK sees every motion.
gboolean drag_step(gpointer data) {
  auto* s = static_cast<drag_script*>(data);
  Display* d = s->display;
  const int start_x = 650, start_y = 50, end_x = 200, end_y = 150, steps = 30;
  if (s->step == 0) {
    XTestFakeMotionEvent(d, -1, start_x, start_y, CurrentTime);
  } else if (s->step == 1) {
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
  } else if (s->step <= steps + 1) {
    int i = s->step - 1;
    XTestFakeMotionEvent(d, -1, start_x + (end_x - start_x) * i / steps, start_y + (end_y - start_y) * i / steps,
                         CurrentTime);
  } else if (s->step < steps + 10) {
    XTestFakeMotionEvent(d, -1, end_x + (s->step % 2), end_y, CurrentTime);  // hover a moment
  } else {
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    return G_SOURCE_REMOVE;
  }
  XFlush(d);
  ++s->step;
  return G_SOURCE_CONTINUE;
}

std::string uri;

void give_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {uri.data(), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

TEST(drag, a_dropped_file_reaches_listeners_with_its_path) {
  auto file = std::filesystem::temp_directory_path() / "corvane drag test.txt";
  std::ofstream(file) << "dragged\n";
  gchar* file_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  uri = file_uri;
  g_free(file_uri);
  drag_script script{XOpenDisplay(nullptr)};
  std::vector<window_event> native;

  auto run = test_support::run_page("drag", [&](command_table& table, std::shared_ptr<test_support::page_run>) {
    table.add_sync("ready", {}, [&script](const json&, const app_handle&) -> reply {
      GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_move(GTK_WINDOW(source), 600, 0);
      gtk_widget_set_size_request(source, 100, 100);
      GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
      gtk_drag_source_set(source, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
      g_signal_connect(source, "drag-data-get", G_CALLBACK(give_uri), nullptr);
      gtk_widget_show(source);
      g_timeout_add(300, +[](gpointer data) -> gboolean {
        g_timeout_add(15, drag_step, data);
        return G_SOURCE_REMOVE;
      }, &script);
      return nullptr;
    });
  }, [&native](builder& b) {
    b.on_window_event([&native](const window&, const window_event& event) { native.push_back(event); });
  });
  XCloseDisplay(script.display);
  std::filesystem::remove(file);
  ASSERT_EQ(run.status, 0) << "no drop reached the page; reports: " << json(run.reports).dump();
  auto drags = run.reports["drags"];
  ASSERT_GE(drags.size(), 2u) << drags.dump();
  EXPECT_EQ(drags.front()["kind"], "enter");
  EXPECT_EQ(drags.front()["paths"], json::array({file.string()}));
  EXPECT_EQ(drags.back()["kind"], "drop");
  EXPECT_EQ(drags.back()["paths"], json::array({file.string()}));
  EXPECT_NEAR(drags.back()["x"].get<int>(), 200, 3);
  EXPECT_NEAR(drags.back()["y"].get<int>(), 150, 3);
  auto dropped = std::ranges::find(native, window_event::kind::drag_drop, &window_event::what);
  ASSERT_NE(dropped, native.end());
  EXPECT_EQ(dropped->paths, std::vector<std::string>{file.string()});
}

}  // namespace
}  // namespace corvane::framework
