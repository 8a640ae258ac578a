#pragma once
// The screen through the wlroots screencopy protocol, on its own connection to the compositor.
#include <expected>
#include <optional>

#include "platform/screen.hpp"

namespace corvane::platform::wayland {

// The output that starts at `place` (logical pixels, as the compositor lays its outputs out), or
// the first one the compositor announces when none does or nothing is known; whole, as it is
// composed (layer surfaces included). Blocking, with a deadline; callable from any thread.
std::expected<ScreenPixels, GrabError> grab_output(std::optional<DesktopPoint> place);

}  // namespace corvane::platform::wayland
