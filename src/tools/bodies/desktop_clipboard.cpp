// Apart from the clipboard tools' own file, so that only a program that installs the desktop's
// clipboard links the toolkit for it.
#include "tools/bodies/clipboard.hpp"

#include "platform/session.hpp"

namespace corvane {

ClipboardCalls desktop_clipboard() {
  auto copy = [](std::string text) { return platform::copy_to_clipboard(std::move(text)); };
  switch (platform::current_session()) {
    case platform::session_kind::x11: return {copy, platform::paste_into_window};
    // The compositor's virtual keyboard types into the focused window, whatever it is.
    case platform::session_kind::wayland_layer_shell:
      return {copy, [](std::uint64_t, std::chrono::milliseconds settle) { return platform::paste_into_focused(settle); }};
    // Synthetic X keys reach only X11 windows, and the window the user works in on GNOME is most
    // likely a Wayland one: nothing is typed, and the answer says the text waits on the clipboard.
    case platform::session_kind::xwayland: break;
  }
  return {copy, [](std::uint64_t, std::chrono::milliseconds) { return platform::PasteKeys::unavailable; }};
}

}  // namespace corvane
