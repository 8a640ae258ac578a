#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "config/app_context.hpp"
#include "platform/single_instance.hpp"
#include "framework/app_handle.hpp"
#include "framework/command_table.hpp"
#include "framework/window.hpp"

namespace corvane::framework {

// What the window system reports about a window: its own file drags over the page (positions
// in physical pixels of the client area) and focus changes.
struct window_event {
  enum class kind { drag_enter, drag_over, drag_drop, drag_leave, focused, unfocused };
  kind what = kind::focused;
  std::vector<std::string> paths;  // drag_enter and drag_drop
  int x = 0, y = 0;                // drag_enter, drag_over, drag_drop
};

using second_instance_fn = std::function<void(const app_handle&, platform::handover launch)>;
using shortcut_fn = std::function<void(const app_handle&, const shortcut&, bool pressed)>;
using window_event_fn = std::function<void(const window&, const window_event&)>;
using setup_fn = std::function<std::expected<void, std::string>(const app_handle&)>;

class app;

// Collects plugins, managed states and hooks; build() then starts the application.
class builder {
 public:
  // A second launch hands its arguments to the running instance (callback on the UI thread)
  // and ends with status 0. held: the instance already claimed before the app was built (the
  // executable claims it before it loads the app); without it build() claims it.
  builder& single_instance(second_instance_fn on_second, std::unique_ptr<platform::instance_lock> held = nullptr);
  // Link clicks and new-window requests for http, https, mailto and tel open outside.
  builder& opener();
  // Start at login with these arguments.
  builder& autostart(std::vector<std::string> args);
  builder& global_shortcuts(shortcut_fn on_shortcut);

  template <class T>
  builder& manage(std::shared_ptr<T> state) {
    states_[typeid(T)] = std::move(state);
    return *this;
  }

  builder& on_window_event(window_event_fn listener);
  builder& commands(command_table table);
  builder& setup(setup_fn hook);

  // Everything that can fail before the loop: the single-instance hand-over, the display, the
  // page host. The error is the reason start-up failed.
  std::expected<app, std::string> build(AppContext context) &&;

  struct plugins {
    second_instance_fn on_second;
    std::unique_ptr<platform::instance_lock> held_instance;
    bool single_instance = false, opener = false, autostart = false;
    std::vector<std::string> autostart_args;
    shortcut_fn on_shortcut;
  };

 private:
  plugins plugins_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::vector<window_event_fn> window_listeners_;
  command_table commands_;
  setup_fn setup_;
};

// A built application. run() creates the windows, calls the setup hook once on the UI thread
// and serves the event loop until exit(); it returns the process status.
class app {
 public:
  explicit app(std::shared_ptr<detail::app_core> core) : core_(std::move(core)) {}
  app(app&&) noexcept = default;
  app& operator=(app&&) noexcept = default;
  ~app();

  // True when this launch handed over to a running instance; run() then returns 0 at once.
  bool handed_over() const;
  app_handle handle() const;
  int run();

 private:
  std::shared_ptr<detail::app_core> core_;
};

}  // namespace corvane::framework
