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

// A point of the desktop in logical pixels (GDK's application pixels).
struct DesktopPoint {
  int x = 0;
  int y = 0;
};

// On Wayland a grab cannot leave a window out by itself, nor can a client ask where the pointer
// is. The app hands over how to take its island off the screen for the grab (hide) and put it
// back (show), both blocking until the compositor has the change, and where the island's
// monitor starts (place): the compositor put the island on the output the user works on, and
// the grab takes the output that starts there (the first one when nothing is known). place is
// asked before the island is hidden, on the grabbing thread.
struct GrabCover {
  std::function<void()> hide;
  std::function<void()> show;
  std::function<std::optional<DesktopPoint>()> place;
};

// Set once at start-up.
void set_grab_cover(GrabCover cover);

}  // namespace corvane::platform
