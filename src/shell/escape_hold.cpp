// Escape answers a confirmation that waits while the island is folded, wherever the keyboard is,
// held only as long as that lasts and for that one key alone.
#include <string>
#include <utility>

#include "base/event_names.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "platform/desktop_escape.hpp"
#include "platform/session.hpp"
#include "platform/single_instance.hpp"
#include "shell/island.hpp"
#include "shell/shell.hpp"

namespace corvane {
namespace {

const framework::shortcut escape_key{0, "Escape"};

// UI thread only.
enum class held_by { nothing, x_grab, desktop_binding };
held_by escape_held = held_by::nothing;
bool told_not_held = false;
bool refused_this_time = false;  // asked for this wait already, and the desktop said no

void answer_no(const framework::app_handle& app) {
  log_line("접힌 섬에서 Esc: 기다리는 확인에 아니요");
  emit_event(app, event_names::escape, nullptr);
}

// X11: a grab on the root window. Under XWayland a grab sees keys only while an X window has the
// keyboard, so there it would hold Escape for some windows and not others: not tried.
std::expected<held_by, std::string> hold(const framework::app_handle& app) {
  if (platform::current_session() == platform::session_kind::x11) {
    if (auto held = app.register_shortcut(escape_key); !held) return std::unexpected(held.error());
    return held_by::x_grab;
  }
  auto exe = own_executable();
  if (!exe) return std::unexpected("the executable's path: " + exe.error().message());
  auto dir = platform::private_runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  auto command = platform::sway::answer_no_command(*exe, *dir);
  if (!command) return std::unexpected(command.error());
  // KGlobalAccel's press comes as a signal on the UI thread, sway's as a launch (escape_launched).
  auto pressed = [app] {
    if (escape_held == held_by::desktop_binding) answer_no(app);
  };
  if (auto held = platform::hold_desktop_escape(*command, pressed); !held) return std::unexpected(held.error());
  return held_by::desktop_binding;
}

void let_go(const framework::app_handle& app) {
  if (escape_held == held_by::x_grab) app.unregister_shortcut(escape_key);
  if (escape_held == held_by::desktop_binding) platform::release_desktop_escape();
  escape_held = held_by::nothing;
}

}  // namespace

// Without it the key would go to the user's window and the question would wait unseen until it
// timed out; any other key is left alone.
void hold_escape_for_question(const framework::app_handle& app, bool on) {
  if (!on) refused_this_time = false;
  if (on == (escape_held != held_by::nothing) || (on && refused_this_time)) return;
  if (!on) {
    let_go(app);
    log_line("접힌 섬: Esc 놓음");
    return;
  }
  auto held = hold(app);
  if (!held) {
    refused_this_time = true;
    // Said once: the desktop answers the same for every confirmation after.
    if (!std::exchange(told_not_held, true))
      log_line("접힌 섬: 기다리는 확인에 Esc를 못 잡았어요 (섬을 눌러 열고 답해요): " + held.error());
    emit_event(app, event_names::escape_held, false);
    return;
  }
  escape_held = *held;
  log_line("접힌 섬: 기다리는 확인이 있어 Esc를 잡음");
  emit_event(app, event_names::escape_held, true);
}

bool escape_pressed(const framework::app_handle& app, const framework::shortcut& keys, bool pressed) {
  if (keys != escape_key) return false;
  if (pressed && escape_held == held_by::x_grab) answer_no(app);
  return true;
}

void escape_launched(const framework::app_handle& app) {
  // A binding that outlived its moment (sway still running a launch from before the answer).
  if (escape_held != held_by::desktop_binding) {
    log_line("Esc 실행이 왔지만 기다리는 확인이 없어요");
    return;
  }
  answer_no(app);
}

void clean_up_escape(const framework::app_handle& app) {
  if (platform::current_session() != platform::session_kind::x11) platform::release_escape_left_behind();
  app.on_exit([app] { let_go(app); });
}

}  // namespace corvane
