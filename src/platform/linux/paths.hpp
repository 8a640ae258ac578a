#pragma once
// Each session kind's own way to the facilities that work differently on X11 and on Wayland.
// session.cpp alone chooses among them, from the session kind found once at start-up; the
// Wayland ways are declared beside their code in wayland/.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/clipboard_watch.hpp"
#include "platform/paste_keys.hpp"
#include "platform/screen.hpp"

namespace corvane::platform::x11 {

// The monitor under the pointer from the root window, with `leave_out` painted over by what
// lies beneath it. Its own display connection.
std::expected<ScreenPixels, GrabError> grab_monitor(std::uint64_t leave_out);

// A monitor in the X screen's coordinates, and the size of that screen.
struct monitor_area {
  int x = 0, y = 0, width = 0, height = 0;
  int screen_width = 0, screen_height = 0;
};

// The monitor that holds the pointer (the nearest when it is on none); nothing without a
// display. Under XWayland the pointer is where X last saw it.
std::optional<monitor_area> monitor_under_pointer();

// Raises `window`, waits until it has the focus (focus_elsewhere, nothing typed, when it does not
// get it within seconds), then `settle`, and types Ctrl+V through XTEST.
PasteKeys paste_into_window(std::uint64_t window, std::chrono::milliseconds settle);

// Whether the X focus is off every window of this process within `wait` (polled): the window
// manager has handed it back to another window, X11 or Wayland (whose focus XWayland sees as
// none). True without a display, where nothing of ours can hold it.
bool focus_left_own_windows(std::chrono::milliseconds wait);

// Whether the window manager is GNOME's (GNOME Shell or bare mutter), whose compositor reads
// each new clipboard text once as it is made, to keep it after the app that copied it ends.
bool manager_keeps_copies();

}  // namespace corvane::platform::x11

namespace corvane::platform::gtk {

// The toolkit's CLIPBOARD, on whichever backend GDK runs.
std::expected<void, ClipboardError> copy_to_clipboard(std::string text, std::chrono::milliseconds wait);
std::unique_ptr<watch_handle> start_clipboard_watch(std::function<void(const clipboard_offer&)> on_change,
                                                    std::size_t text_cap);

}  // namespace corvane::platform::gtk
