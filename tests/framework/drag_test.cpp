// A file dragged from another window onto the page, driven through the X server with XTest.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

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

// The page's web view, found among the toplevel windows.
GtkWidget* find_view(GtkWidget* widget) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, g_type_from_name("WebKitWebView"))) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

GtkWidget* page_view() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next) found = find_view(GTK_WIDGET(w->data));
  g_list_free(windows);
  return found;
}

// The drop's data asked for once more as it is dropped, so that it arrives after the drop, as
// data asked for when a drag came back over the window can on a busy machine; the host tells the
// page once it has arrived.
struct late_data {
  std::optional<app_handle> app;
  const GdkDragContext* dropped = nullptr;
  bool arrived = false;
};

gboolean ask_again(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  static_cast<late_data*>(data)->dropped = context;
  gtk_drag_get_data(view, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return FALSE;
}

void after_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData*, guint, guint, gpointer data) {
  auto* late = static_cast<late_data*>(data);
  if (context != late->dropped || late->arrived) return;
  late->arrived = true;
  late->app->emit("corvane://test", nullptr);
}

struct dragged {
  std::filesystem::path file;
  test_support::page_run run;
  std::vector<window_event> native;
};

// Drags a file from a window of the test's own onto the page and drops it there.
dragged drag_a_file(const std::string& scenario, late_data* late = nullptr) {
  dragged out{std::filesystem::temp_directory_path() / "corvane drag test.txt"};
  std::ofstream(out.file) << "dragged\n";
  gchar* file_uri = g_filename_to_uri(out.file.c_str(), nullptr, nullptr);
  uri = file_uri;
  g_free(file_uri);
  drag_script script{XOpenDisplay(nullptr)};

  out.run = test_support::run_page(scenario, [&](command_table& table, std::shared_ptr<test_support::page_run>) {
    table.add_sync("ready", {}, [&script, late](const json&, const app_handle& app) -> reply {
      GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_move(GTK_WINDOW(source), 600, 0);
      gtk_widget_set_size_request(source, 100, 100);
      GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
      gtk_drag_source_set(source, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
      g_signal_connect(source, "drag-data-get", G_CALLBACK(give_uri), nullptr);
      gtk_widget_show(source);
      if (late) {
        late->app = app;
        GtkWidget* view = page_view();
        g_signal_connect(view, "drag-drop", G_CALLBACK(ask_again), late);
        g_signal_connect_after(view, "drag-data-received", G_CALLBACK(after_data), late);
      }
      g_timeout_add(300, +[](gpointer data) -> gboolean {
        g_timeout_add(15, drag_step, data);
        return G_SOURCE_REMOVE;
      }, &script);
      return nullptr;
    });
  }, [&out](builder& b) {
    b.on_window_event([&out](const window&, const window_event& event) { out.native.push_back(event); });
  });
  XCloseDisplay(script.display);
  std::filesystem::remove(out.file);
  return out;
}

TEST(drag, a_dropped_file_reaches_listeners_with_its_path) {
  auto [file, run, native] = drag_a_file("drag");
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

// Once dropped, the drag is over: its data arriving late is no new drag, which would keep the
// island at its drop zone waiting for a leave that never comes.
TEST(drag, data_arriving_after_the_drop_starts_no_new_drag) {
  late_data late;
  auto [file, run, native] = drag_a_file("drag_late", &late);
  ASSERT_EQ(run.status, 0) << "the late data never arrived; reports: " << json(run.reports).dump();
  ASSERT_TRUE(late.arrived);
  auto dropped = std::ranges::find(native, window_event::kind::drag_drop, &window_event::what);
  ASSERT_NE(dropped, native.end()) << "no drop reached the listeners";
  std::vector<std::string> after;
  for (auto e = dropped + 1; e != native.end(); ++e)
    if (e->what == window_event::kind::drag_enter || e->what == window_event::kind::drag_drop)
      after.push_back(e->what == window_event::kind::drag_enter ? "enter" : "drop");
  EXPECT_TRUE(after.empty()) << "after the drop the listeners heard: " << json(after).dump();
  auto drags = run.reports["drags"];
  ASSERT_FALSE(drags.empty());
  EXPECT_EQ(drags.back()["kind"], "drop") << drags.dump();
}

}  // namespace
}  // namespace corvane::framework
