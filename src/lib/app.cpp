#include "lib/app.hpp"

#include <pthread.h>

#include <cmath>
#include <exception>
#include <memory>

#include "config/app_context.hpp"
#include "framework/builder.hpp"
#include "lib/log.hpp"
#include "lib/state.hpp"

namespace corvane {
namespace {

using framework::app_handle;

// A second launch asks the running island to come forward; its arguments mean nothing.
void on_second_instance(const app_handle& app, std::vector<std::string>, std::string) {
  log_line("이미 켜져 있어서 떠 있는 섬을 불러요");
  app.emit("corvane://toggle", nullptr);
}

// --- What the shell installs. Until its setup hook, commands and callbacks land, these keep the
// --- app startable: the island is placed at the top of the primary screen and shown.
void on_toggle_shortcut(const app_handle& app, const framework::shortcut&, bool pressed) {
  if (pressed) app.emit("corvane://toggle", nullptr);
}

void log_window_drag_drop(const framework::window&, const framework::window_event&) {}

framework::command_table invoke_handler() { return {}; }

std::expected<void, std::string> setup_app(const app_handle& app) {
  auto island = app.get_window("island");
  if (!island) return {};
  auto monitor = island->primary_monitor();
  if (!monitor) return std::unexpected(monitor.error());
  if (*monitor) {
    const auto& screen = **monitor;
    int width = static_cast<int>(std::lround(1180 * screen.scale_factor));
    auto placed = island->set_position(screen.geometry.x + (screen.geometry.width - width) / 2, screen.geometry.y);
    if (!placed) return placed;
  }
  (void)island->set_ignore_cursor_events(true);
  return island->show();
}
// --- End of what the shell installs.

// The context is built on its own thread with a large stack: the embedded tables are big
// aggregates, and the main thread's stack is not ours to size.
std::expected<AppContext, std::string> build_context_on_big_stack() {
  struct job {
    std::optional<AppContext> context;
    std::string error;
  } work;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int started = pthread_create(
      &thread, &attr,
      +[](void* data) -> void* {
        auto* work = static_cast<job*>(data);
        try {
          work->context.emplace(build_app_context());
        } catch (const std::exception& error) {
          work->error = error.what();
        } catch (...) {
          work->error = "unknown error";
        }
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attr);
  if (started != 0) return std::unexpected(std::string("could not start the configuration thread"));
  pthread_join(thread, nullptr);
  if (!work.context) return std::unexpected("could not build the configuration: " + work.error);
  return std::move(*work.context);
}

}  // namespace

int run() {
  framework::builder builder;
  builder.single_instance(on_second_instance).opener().autostart({}).global_shortcuts(on_toggle_shortcut);
  builder.manage(std::make_shared<SharedHoverState>());
  builder.manage(std::make_shared<ShortcutName>());
  builder.on_window_event(log_window_drag_drop);
  builder.commands(invoke_handler());
  builder.setup(setup_app);

  auto context = build_context_on_big_stack();
  if (!context) {
    log_fixed("Corvane를 시작하지 못했어요: " + context.error());
    return 1;
  }
  auto app = std::move(builder).build(std::move(*context));
  if (!app) {
    log_fixed("Corvane를 시작하지 못했어요: " + app.error());
    return 1;
  }
  return app->run();
}

}  // namespace corvane
