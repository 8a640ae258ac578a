#pragma once
// The paste shortcut typed through the desktop's RemoteDesktop portal, for compositors that
// offer no virtual keyboard (GNOME). Private to the Linux implementations.
#include <chrono>

#include "platform/paste_keys.hpp"

namespace corvane::platform::portal {

// How long the desktop may take to answer, the user's approval included.
inline constexpr std::chrono::milliseconds remote_desktop_deadline = std::chrono::seconds(60);

// Ctrl+V into whatever window has the keyboard focus. The first call opens a keyboard session
// (the desktop may ask the user once) that stays open for the life of the process; where the
// portal can, the approval is remembered across runs through a restore token kept 0600 in the
// app's data folder. A refusal, a desktop that does not answer within `deadline`, or a portal
// without the interface gives unavailable, now and for the rest of the run. sent only when
// every key reached the portal. Blocking; callable from any thread, one paste at a time.
PasteKeys type_paste_shortcut(std::chrono::milliseconds deadline = remote_desktop_deadline);

}  // namespace corvane::platform::portal
