/*
 * Assembles the desktop app and runs it until its event loop ends. `run` takes over the
 * single-instance claim, fills a builder with shared state, window-event handlers and page
 * commands, then has the context built and hands it to the builder. The managed objects are shared
 * pointers that callbacks and commands look up by type through the app handle, so they are
 * registered before the build. A failed context or build is logged and gives status 1; otherwise
 * the loop's own status is returned.
 */
#include "shell/app.hpp"

#include <pthread.h>

#include <exception>
#include <memory>

#include "config/app_context.hpp"
#include "framework/builder.hpp"
#include "base/log.hpp"
#include "base/role.hpp"
#include "base/startup_trace.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"
#include "docgen/tool/document_tools.hpp"
#include "agent/page_commands.hpp"
#include "agent/state.hpp"
#include "services/lyrics/commands.hpp"
#include "services/media/commands.hpp"
#include "base/paths.hpp"
#include "platform/secret_store.hpp"
#include "shell/island.hpp"
#include "services/scheduler/commands.hpp"
#include "services/scheduler/scheduler.hpp"
#include "services/todo/commands.hpp"
#include "services/todo/store_tools.hpp"
#include "services/todo/todo.hpp"
#include "services/trace/commands.hpp"
#include "services/update/commands.hpp"
#include "tools/bodies/trash.hpp"
#include "services/http/http_get.hpp"

namespace corvane {
namespace {

// The context is built on its own thread with a large stack: the embedded tables are big
// aggregates, and the main thread's stack is not ours to size.
std::expected<AppContext, std::string> build_context_on_big_stack() {
  // Carries the outcome back from the thread: context is filled on success, error on a throw. It
  // lives on this function's stack, so the thread must be joined before the function returns.
  struct job {
    std::optional<AppContext> context;
    std::string error;
  } work;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  // The unary + turns the captureless lambda into a plain function pointer, which is why the job
  // travels through the void* argument.
  int started = pthread_create(
      &thread, &attr,
      +[](void* data) -> void* {
        auto* work = static_cast<job*>(data);
        // An exception leaving a thread's start function would end the process, so it becomes text
        // for the caller here.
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
  // No thread exists on this path, so it must leave before the join.
  if (started != 0) return std::unexpected(std::string("could not start the configuration thread"));
  pthread_join(thread, nullptr);
  if (!work.context) return std::unexpected("could not build the configuration: " + work.error);
  return std::move(*work.context);
}

}  // namespace

framework::command_table page_commands() {
  framework::command_table table;
  table.add(shell_commands());
  table.add(agent_commands());
  table.add(scheduler_commands());
  table.add(todo_commands());
  table.add(trace_commands());
  table.add(update_commands());
  table.add(media::media_commands());
  table.add(lyrics::lyrics_commands());
  return table;
}

int run(std::optional<platform::instance_claim> claimed) {
  // Answered from here on: a launch that came while the module loaded has waited connected.
  std::unique_ptr<platform::instance_lock> held;
  // Without a claim, held stays null and goes to single_instance that way.
  if (claimed) held = platform::hold_instance(std::move(*claimed));
  // The page's few GETs run in a helper started from this same executable.
  if (auto self = own_executable()) http::fetch_in_helper(self->string());
  framework::builder builder;
  builder.single_instance(on_second_instance, std::move(held)).opener().autostart({}).global_shortcuts(on_toggle_shortcut);
  builder.manage(std::make_shared<SharedHoverState>());
  builder.manage(std::make_shared<ToggleJudge>());
  builder.manage(std::make_shared<SurfaceRegion>());
  builder.manage(std::make_shared<ShortcutName>());
  builder.manage(std::make_shared<PortalShortcut>());
  auto agent = std::make_shared<AgentState>();
  agent->pipe_name = tool_pipe_name();
  agent->settings.keys = platform::keyring_secret(app_identifier, "anthropic", "Corvane API key");
  // Read at each call, so the answer follows the window last stored rather than the one at
  // startup.
  agent->settings.foreground = [] { return last_foreground_window.load(std::memory_order_relaxed); };
  auto scheduler = std::make_shared<Scheduler>();
  auto todos = std::make_shared<TodoStore>();
  // Has to come before the two pointers are moved into the builder, which leaves them null here.
  agent->stores = make_store_tools(scheduler, todos);
  agent->documents = &docgen::document_tools();
  set_replaced_file_trash(desktop_trash());
  builder.manage(agent);
  builder.manage(std::move(scheduler));
  builder.manage(std::move(todos));
  builder.on_window_event(log_window_drag_drop);
  builder.on_window_event(log_island_keyboard);
  builder.on_window_event(keep_keyboard_off_fold);
  builder.commands(page_commands());
  builder.setup(setup_app);

  startup_mark("stores and services described");
  auto context = build_context_on_big_stack();
  startup_mark("configuration built");
  if (!context) {
    log_fixed("Corvane를 시작하지 못했어요: " + context.error());
    return 1;
  }
  auto app = std::move(builder).build(std::move(*context));
  if (!app) {
    log_fixed("Corvane를 시작하지 못했어요: " + app.error());
    return 1;
  }
  // Held back rather than returned at once, since the agent's turns are still to be closed while
  // app exists.
  const int status = app->run();
  // Before the runtime goes: a streaming API answer lets go of it first.
  agent->turn_stop.close(std::chrono::seconds(2));
  return status;
}

}  // namespace corvane
