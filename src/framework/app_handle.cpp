/*
 * Gives callers on different threads a way into the running app through the app_core that handles
 * share. Events collect in a locked queue that one GLib source drains, while posted functions and
 * the request to quit travel to the UI thread as sources of their own. emit, run_on_ui and on_exit
 * return false once closing is set, which app::run does after its loop has ended. Lookups of
 * windows and states take no lock, so those tables must not change while other threads read them.
 */
#include "framework/app_handle.hpp"

#include <glib.h>

#include "framework/core.hpp"
#include "platform/autostart.hpp"

namespace corvane::framework {
namespace {

// A GLib source carries one untyped pointer, so the function travels in a heap box. The source
// owns the box: GLib calls free_boxed when the source goes, whether or not it ever ran.
gboolean run_boxed(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_boxed(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The weak pointer keeps a queued drain from prolonging the app's life; once locked, the core
// stays alive until the drain returns.
gboolean drain_trampoline(gpointer data) {
  if (auto app = static_cast<std::weak_ptr<detail::app_core>*>(data)->lock()) detail::drain_events(*app);
  return G_SOURCE_REMOVE;
}

void free_weak(gpointer data) { delete static_cast<std::weak_ptr<detail::app_core>*>(data); }

}  // namespace

bool app_handle::emit(std::string name, event_payload payload) const {
  auto& app = *core_;
  bool schedule = false;
  {
    std::lock_guard hold(app.events_lock);
    if (app.closing.load()) return false;
    app.events.emplace_back(std::move(name), std::move(payload));
    // Only the emit that finds the flag false schedules a drain: three calls before it runs give
    // true, false, false, and one drain takes all three events. drain_events clears the flag under
    // this same lock, so an event added after its swap schedules the next one.
    schedule = !std::exchange(app.drain_scheduled, true);
  }
  // Outside the lock: on the UI thread the drain runs right here and takes the lock itself.
  if (schedule)
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, drain_trampoline,
                               new std::weak_ptr<detail::app_core>(core_), free_weak);
  return true;
}

std::optional<window> app_handle::get_window(std::string_view label) const {
  // The window table is only changed on the UI thread before the setup hook runs.
  auto it = core_->windows.find(label);
  if (it == core_->windows.end()) return std::nullopt;
  return window(it->second);
}

asio::io_context& app_handle::runtime() const { return core_->io; }
framework::blocking_pool& app_handle::blocking_pool() const { return *core_->blocking; }

bool app_handle::run_on_ui(std::function<void()> fn) const {
  if (core_->closing.load()) return false;
  // An idle source on the default context: sources of one priority run in the order added.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_boxed, new std::function<void()>(std::move(fn)), free_boxed);
  return true;
}

bool app_handle::on_ui_thread() const { return std::this_thread::get_id() == core_->ui_thread; }

std::expected<std::filesystem::path, std::string> app_handle::folder(known_folder which) const {
  GUserDirectory dir = which == known_folder::documents ? G_USER_DIRECTORY_DOCUMENTS
                       : which == known_folder::desktop ? G_USER_DIRECTORY_DESKTOP
                                                        : G_USER_DIRECTORY_DOWNLOAD;
  const char* path = g_get_user_special_dir(dir);
  if (!path) return std::unexpected(std::string("the folder is not known on this desktop"));
  return std::filesystem::path(path);
}

std::expected<bool, std::string> app_handle::autostart_enabled() const {
  if (!core_->plugins.autostart) return std::unexpected(std::string("start at login is not enabled in this app"));
  return platform::autostart_enabled(core_->context.identifier);
}

std::expected<void, std::string> app_handle::set_autostart(bool on) const {
  if (!core_->plugins.autostart) return std::unexpected(std::string("start at login is not enabled in this app"));
  if (!on) return platform::disable_autostart(core_->context.identifier);
  return platform::enable_autostart(core_->context.identifier, core_->context.product_name,
                                    core_->plugins.autostart_args);
}

const std::string& app_handle::version() const { return core_->context.version; }

void app_handle::exit(int status) const {
  // Stored before the quit is queued, so run() finds it when the loop ends. The quit goes through
  // a source because g_main_loop_run would forget one made before it started.
  core_->exit_status = status;
  auto weak = std::weak_ptr<detail::app_core>(core_);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        if (auto app = static_cast<std::weak_ptr<detail::app_core>*>(data)->lock(); app && app->loop)
          g_main_loop_quit(app->loop);
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<detail::app_core>(weak), free_weak);
}

bool app_handle::on_exit(std::function<void()> fn) const {
  // app::run sets closing and takes the hooks under this lock, so a hook is either in the list it
  // runs or refused here, never accepted and lost.
  std::lock_guard hold(core_->exit_hooks_lock);
  if (core_->closing.load()) return false;
  core_->exit_hooks.push_back(std::move(fn));
  return true;
}

std::shared_ptr<void> app_handle::find_state(std::type_index type) const {
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

std::optional<app_handle> app_of(const window& w) {
  auto core = w.core().app.lock();
  if (!core) return std::nullopt;
  return app_handle(std::move(core));
}

}  // namespace corvane::framework
