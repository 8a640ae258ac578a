#pragma once
#include <cstdint>
#include <expected>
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

}  // namespace corvane::platform
