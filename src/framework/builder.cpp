#include "framework/builder.hpp"

#include <asio/post.hpp>
#include <glib-unix.h>
#include <keybinder.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/core.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/startup_trace.hpp"
#include "platform/autostart.hpp"
#include "platform/session.hpp"

namespace corvane::framework {
namespace detail {

app_core::~app_core() {
  closing = true;
  // The GTK objects could outlive this core and call back into freed window records. The core
  // is only ever destroyed on the UI thread (see make_core).
  for (auto& [label, w] : windows) {
    if (w->pending_leave) g_source_remove(w->pending_leave);
    if (w->pending_show) g_source_remove(w->pending_show);
    if (w->view) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w.get());
      g_signal_handlers_disconnect_by_data(w->view, w.get());
    }
    if (w->widget) {
      g_signal_handlers_disconnect_by_data(w->widget, w.get());
      gtk_widget_destroy(w->widget);
    }
  }
  windows.clear();
  if (web_context) g_object_unref(web_context);
  io_work.reset();
  io.stop();
  for (auto& thread : io_threads)
    if (thread.joinable()) thread.join();
  if (blocking) blocking->shutdown();
}

}  // namespace detail

namespace {

// Handles live on every thread, but GTK objects and the runtime's threads may only be torn down
// from the UI thread: a last handle dropped elsewhere hands the core over to it. Should the loop
// be gone by then, the core is simply left to the process's end.
std::shared_ptr<detail::app_core> make_core(AppContext context) {
  return std::shared_ptr<detail::app_core>(new detail::app_core(std::move(context)), [](detail::app_core* core) {
    if (core->ui_thread == std::thread::id() || core->ui_thread == std::this_thread::get_id()) {
      delete core;
      return;
    }
    g_idle_add(+[](gpointer data) -> gboolean {
      delete static_cast<detail::app_core*>(data);
      return G_SOURCE_REMOVE;
    }, core);
  });
}

constexpr int runtime_threads = 4;

void start_runtime(detail::app_core& app) {
  app.io_work.emplace(app.io.get_executor());
  for (int i = 0; i < runtime_threads; ++i) app.io_threads.emplace_back([&io = app.io] { io.run(); });
  app.blocking = std::make_unique<blocking_pool>();
  asio::post(*app.blocking, [files = app.page_files] { files->unpack_all(); });
}

}  // namespace

builder& builder::single_instance(second_instance_fn on_second, std::unique_ptr<platform::instance_lock> held) {
  plugins_.single_instance = true;
  plugins_.on_second = std::move(on_second);
  plugins_.held_instance = std::move(held);
  return *this;
}

builder& builder::opener() {
  plugins_.opener = true;
  return *this;
}

builder& builder::autostart(std::vector<std::string> args) {
  plugins_.autostart = true;
  plugins_.autostart_args = std::move(args);
  return *this;
}

builder& builder::global_shortcuts(shortcut_fn on_shortcut) {
  plugins_.on_shortcut = std::move(on_shortcut);
  return *this;
}

builder& builder::on_window_event(window_event_fn listener) {
  window_listeners_.push_back(std::move(listener));
  return *this;
}

builder& builder::commands(command_table table) {
  commands_ = std::move(table);
  return *this;
}

builder& builder::setup(setup_fn hook) {
  setup_ = std::move(hook);
  return *this;
}

std::expected<app, std::string> builder::build(AppContext context) && {
  auto core = make_core(std::move(context));
  core->plugins = std::move(plugins_);
  core->states = std::move(states_);
  core->window_listeners = std::move(window_listeners_);
  core->commands = std::move(commands_);
  core->setup = std::move(setup_);

  // The hand-over comes first: a second launch needs no display and must not touch the
  // running instance's profile.
  if (core->plugins.held_instance) {
    core->instance = std::move(core->plugins.held_instance);
  } else if (core->plugins.single_instance) {
    auto claimed = platform::claim_single_instance(core->context.identifier, platform::this_launch({}));
    if (!claimed) return std::unexpected(claimed.error());
    if (std::holds_alternative<platform::handed_over>(*claimed)) {
      core->handed_over = true;
      return app(std::move(core));
    }
    core->instance = std::move(std::get<std::unique_ptr<platform::instance_lock>>(*claimed));
    startup_mark("single instance claimed");
  }

  detail::choose_web_rendering();
  const auto session = platform::current_session();
  gdk_set_allowed_backends(platform::gdk_backend(session));
  if (!gtk_init_check(nullptr, nullptr)) {
    if (session == platform::session_kind::wayland_layer_shell)
      return std::unexpected(std::string("cannot open the Wayland display ") + std::getenv("WAYLAND_DISPLAY"));
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(std::string("cannot open the X11 display") +
                           (display && *display ? std::string(" ") + display : std::string(" (DISPLAY is not set)")));
  }
  startup_mark("GTK started");
  core->ui_thread = std::this_thread::get_id();
  if (core->plugins.on_shortcut && keybinder_supported()) detail::watch_keymap_around_keybinder([] { keybinder_init(); });
  startup_mark("shortcut keys ready");
  if (auto ready = detail::init_web_context(*core); !ready) return std::unexpected(ready.error());
  startup_mark("web context made");
  start_runtime(*core);
  startup_mark("runtime started");
  return app(std::move(core));
}

app::~app() = default;

bool app::handed_over() const { return core_->handed_over; }

app_handle app::handle() const { return app_handle(core_); }

int app::run() {
  if (core_->handed_over) return 0;
  app_handle handle(core_);
  core_->loop = g_main_loop_new(nullptr, FALSE);
  // Windows and the setup hook wait for the loop, so everything they start finds it running.
  handle.run_on_ui([weak = std::weak_ptr<detail::app_core>(core_)] {
    auto app = weak.lock();
    if (!app) return;
    startup_mark("loop running");
    auto w = detail::create_window(*app, app->context.window);
    app->windows.emplace(w->label, w);
    if (!app->setup) return;
    startup_mark("setup hook starts");
    auto done = app->setup(app_handle(app));
    startup_mark("setup hook done");
    if (!done) {
      // The hook words its own failure: the app says in its language why it cannot start.
      log_fixed(done.error());
      app_handle(app).exit(1);
    }
  });
  // After the window: a launch that came while this one was starting is acted on once the
  // window and the setup it would act on are there.
  if (core_->instance && core_->plugins.on_second) {
    std::weak_ptr<detail::app_core> weak = core_;
    core_->instance->listen([weak](platform::handover got) {
      auto app = weak.lock();
      if (!app) return;
      app_handle(app).run_on_ui([weak, got = std::move(got)]() mutable {
        if (auto app = weak.lock()) app->plugins.on_second(app_handle(app), std::move(got));
      });
    });
  }
  // A session that logs out sends SIGTERM, a terminal's Ctrl+C SIGINT: both leave through the
  // loop like exit(0), so the exit hooks run for them too.
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  guint on_term = g_unix_signal_add(SIGTERM, quit, core_->loop);
  guint on_int = g_unix_signal_add(SIGINT, quit, core_->loop);
  g_main_loop_run(core_->loop);
  g_source_remove(on_term);
  g_source_remove(on_int);
  g_main_loop_unref(core_->loop);
  core_->loop = nullptr;
  // Leaving: a launch from now on must start a new app rather than hand over to this one, which
  // would answer it and act on nothing; the exit hooks below may take seconds.
  core_->instance.reset();
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard hold(core_->exit_hooks_lock);
    core_->closing = true;
    hooks.swap(core_->exit_hooks);
  }
  for (auto& hook : hooks) hook();
  return core_->exit_status.load();
}

}  // namespace corvane::framework
