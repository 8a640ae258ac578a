// Apart from the clipboard tools' own file, so that only a program that installs the desktop's
// clipboard links the toolkit for it.
#include "tools/bodies/clipboard.hpp"

#include "platform/session.hpp"

namespace corvane {

ClipboardCalls desktop_clipboard() {
  auto copy = [](std::string text) { return platform::copy_to_clipboard(std::move(text)); };
  // Synthetic keys reach only X11 windows; on a Wayland desktop the window the user works in is
  // most likely a Wayland one, which they would never reach.
  if (platform::current_session() != platform::session_kind::x11)
    return {copy, [](std::uint64_t, std::chrono::milliseconds) { return platform::PasteKeys::unavailable; }};
  return {copy, platform::paste_into_window};
}

}  // namespace corvane
