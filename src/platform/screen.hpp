#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// A grabbed screen area, 8-bit RGB, rows top-down, 3 bytes a pixel, no padding.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Why a grab failed; the caller turns it into its own text.
enum class GrabError { no_display, no_monitor, bad_monitor_size, grab_failed, size_mismatch };

// Grabs the full area of the monitor under the mouse pointer (the nearest monitor when the
// pointer is on none). The window `leave_out` (an X window id, 0 for none) is left out: its
// area shows what lies beneath it. Blocking; callable from any thread (it uses its own display
// connection).
std::expected<ScreenPixels, GrabError> grab_monitor_under_pointer(std::uint64_t leave_out);

// On Wayland a grab cannot leave a window out by itself: the app hands over how to take its
// window off the screen for the grab (hide) and put it back (show); both block until the
// compositor has the change. Set once at start-up.
void set_grab_cover(std::function<void()> hide, std::function<void()> show);

// A point of the desktop in logical pixels (GDK's application pixels).
struct DesktopPoint {
  int x = 0;
  int y = 0;
};

// Nor can a Wayland client ask where the pointer is. The app hands over where its island's
// monitor starts: the compositor put the island on the output the user works on, and the grab
// takes the output that starts there (the first one when nothing is known). Set once at
// start-up; it is asked before the island is hidden, on the grabbing thread.
void set_grab_place(std::function<std::optional<DesktopPoint>()> where);

}  // namespace corvane::platform
