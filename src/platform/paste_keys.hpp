#pragma once
#include <chrono>
#include <cstdint>

namespace corvane::platform {

enum class PasteKeys : std::uint8_t {
  sent,         // Ctrl down, V down, V up, Ctrl up reached the display server
  no_window,    // the window is gone, or there is no display to find it on
  keys_failed,  // the display server would not take synthetic keys
  unavailable,  // the session lets no program type into another one's window (Wayland)
};

// Brings a top-level window (a native id) to the front with the keyboard focus, waits `settle`
// so the window manager and the app have acted on it, then types the paste shortcut into
// whatever has the focus. Blocking (it sleeps); call it off the UI thread. It uses its own
// display connection.
PasteKeys paste_into_window(std::uint64_t window, std::chrono::milliseconds settle);

// Waits `settle`, then types the paste shortcut into whatever window has the keyboard focus
// through the compositor's virtual keyboard (Wayland, where no program may pick another's
// window). unavailable where the compositor offers none. Blocking; any thread.
PasteKeys paste_into_focused(std::chrono::milliseconds settle);

}  // namespace corvane::platform
