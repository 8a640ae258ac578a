#include <fmt/format.h>

#include "shell/island.hpp"
#include "base/event_names.hpp"
#include "base/log.hpp"
#include "platform/session.hpp"
#include "shell/shell.hpp"
#include "shell/shortcut.hpp"

namespace corvane {

void on_second_instance(const framework::app_handle& app, std::vector<std::string>, std::string) {
  log_line("이미 켜져 있어서 떠 있는 섬을 불러요");
  // On Wayland no shortcut of ours can reach the island: the key the user binds to `corvane`
  // is the way to it, so it brings the keyboard along as the shortcut does on X11.
  if (platform::current_session() != platform::session_kind::x11)
    if (auto island = island_window(app)) (void)island->focus();
  emit_event(app, event_names::toggle, nullptr);
}

void on_toggle_shortcut(const framework::app_handle& app, const framework::shortcut& keys, bool pressed) {
  if (!match_shortcut(keys.modifiers, keys.key)) return;
  if (!pressed) return;
  if (auto island = island_window(app)) {
    set_island_catches_mouse_now(*island, true);
    (void)island->focus();
  }
  emit_event(app, event_names::toggle, nullptr);
}

void log_window_drag_drop(const framework::window& window, const framework::window_event& event) {
  using kind = framework::window_event::kind;
  std::string what;
  switch (event.what) {
    case kind::drag_enter: what = fmt::format("enter ({}개)", event.paths.size()); break;
    case kind::drag_drop: what = fmt::format("drop ({}개)", event.paths.size()); break;
    case kind::drag_leave: what = "leave"; break;
    default: return;
  }
  log_line(fmt::format("drag {} on {}", what, window.label()));
}

}  // namespace corvane
