#pragma once
// Keeping the island out of screen captures. The desktop has no switch that hides a window
// from every capture program, so the island is left out of our own screen grab only: the
// capture tool asks which window to leave out.
#include <cstdint>
#include <optional>

namespace corvane::platform {

// Records the window to leave out of our own captures. Logs once per process that other
// capture programs still see it. Any thread.
void exclude_from_capture(std::uint64_t native);

// The window our own screen grab must leave out, once one was recorded. Any thread.
std::optional<std::uint64_t> capture_excluded_window();

}  // namespace corvane::platform
