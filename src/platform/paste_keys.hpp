#pragma once
#include <chrono>
#include <cstdint>

namespace corvane::platform {

enum class PasteKeys : std::uint8_t {
  sent,         // Ctrl down, V down, V up, Ctrl up reached the display server
  no_window,    // the window is gone, or there is no display to find it on
  keys_failed,  // the display server would not take synthetic keys
  unavailable,  // the session lets no program type into another one's window (Wayland)
  focus_elsewhere,  // the focus did not come back to the user's window in time; nothing was typed
  not_taken,    // sent where the desktop had the keyboard, and no window read the copied text in time
};

// Types the paste shortcut into the window the user works in. On X11 that is `window` (a
// native top-level id), brought to the front with the keyboard focus first; on Wayland no
// program may pick another's window, so it is whatever has the focus, through the compositor's
// virtual keyboard or else the desktop's remote-desktop portal (which may ask the user once),
// and unavailable where the session offers neither or the user said no. Waits `settle`
// before typing, so the window manager and the app have acted. Blocking (it sleeps); call it
// off the UI thread.
PasteKeys paste_keys(std::uint64_t window, std::chrono::milliseconds settle);

}  // namespace corvane::platform
