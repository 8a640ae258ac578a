#pragma once
#include <asio/io_context.hpp>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

#include "framework/blocking_pool.hpp"
#include "framework/shortcut.hpp"
#include "framework/window.hpp"
#include "base/event_sink.hpp"

namespace corvane::framework {

namespace detail {
struct app_core;
}

enum class known_folder { documents, desktop, downloads };

// The running application, cheap to copy and usable from any thread. Commands, callbacks and
// background threads receive one.
class app_handle final : public event_sink {
 public:
  explicit app_handle(std::shared_ptr<detail::app_core> core) : core_(std::move(core)) {}

  // Queues the event for the page; events reach it in each sender's order. False once the app
  // is going down.
  bool emit(std::string name, event_payload payload) const;
  bool emit(std::string name, event_payload payload) override {
    return std::as_const(*this).emit(std::move(name), std::move(payload));
  }

  // The managed state of type T, or null when none was handed to the builder.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(find_state(typeid(T)));
  }

  // The window with this label. Windows are created on the UI thread before the setup hook
  // runs and never removed, so any thread may look them up from the setup hook on.
  std::optional<window> get_window(std::string_view label) const;

  // The runtime (4 threads) for asynchronous work, the blocking pool for files, processes,
  // HTTP and screen grabs.
  asio::io_context& runtime() const;
  framework::blocking_pool& blocking_pool() const;

  // Runs fn later on the UI thread, in call order. False once the app is going down.
  bool run_on_ui(std::function<void()> fn) const;
  bool on_ui_thread() const;

  // Registers a global shortcut; the builder's shortcut handler runs on each press. UI thread.
  std::expected<void, std::string> register_shortcut(const shortcut& keys) const;
  void unregister_shortcut(const shortcut& keys) const;
  // From a shortcut's handler: where the press holds the keyboard (an X key grab), what is typed
  // after it stays with the server until let_held_keys_go (at most a moment), so that it reaches
  // the window a later word of the app's gives the keyboard to. Nothing elsewhere. UI thread.
  void keep_keys_held() const;
  void let_held_keys_go() const;

  // Start at login with the arguments given to the builder's autostart plugin (an XDG
  // autostart entry named after the app's identifier). Errors are the system's texts.
  std::expected<bool, std::string> autostart_enabled() const;
  std::expected<void, std::string> set_autostart(bool on) const;

  std::expected<std::filesystem::path, std::string> folder(known_folder which) const;
  const std::string& version() const;

  // Ends the event loop; run() then returns status. Any thread. SIGTERM and SIGINT end it the
  // same way with status 0.
  void exit(int status) const;
  // Runs fn on the UI thread once the event loop has ended, before run() returns, in the order
  // added: for what must not outlive the process, such as files only it may remove. Any
  // thread; false (and fn never runs) once the app is going down.
  bool on_exit(std::function<void()> fn) const;

  detail::app_core& core() const { return *core_; }

 private:
  std::shared_ptr<void> find_state(std::type_index type) const;
  std::shared_ptr<detail::app_core> core_;
};

// The app a window belongs to, for a window-event listener; none once the app has ended.
std::optional<app_handle> app_of(const window& w);

}  // namespace corvane::framework
