#pragma once
// The paste shortcut typed through the compositor's virtual-keyboard protocol, into whatever
// window has the keyboard focus.
#include "platform/paste_keys.hpp"

namespace corvane::platform::wayland {

// Ctrl+V (press and release, modifiers announced) on a keyboard of its own. sent once the
// compositor has taken the keys; unavailable where virtual keyboards are not offered.
PasteKeys type_paste_shortcut();

}  // namespace corvane::platform::wayland
