#pragma once
// The screen through the wlroots screencopy protocol, on its own connection to the compositor.
#include <expected>

#include "platform/screen.hpp"

namespace corvane::platform::wayland {

// Whether the compositor offers screencopy (wlroots compositors do, KDE and GNOME do not).
bool screencopy_offered();

// The first output the compositor announces, whole, as it is composed (layer surfaces
// included). Blocking, with a deadline; callable from any thread.
std::expected<ScreenPixels, GrabError> grab_output();

}  // namespace corvane::platform::wayland
