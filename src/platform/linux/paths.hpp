#pragma once
// Each session kind's own way to the facilities that work differently on X11 and on Wayland.
// session.cpp alone chooses among them, from the session kind found once at start-up; the
// Wayland ways are declared beside their code in wayland/.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/clipboard_watch.hpp"
#include "platform/paste_keys.hpp"
#include "platform/screen.hpp"

namespace corvane::platform::x11 {

// The monitor under the pointer from the root window, with `leave_out` painted over by what
// lies beneath it. Its own display connection.
std::expected<ScreenPixels, GrabError> grab_monitor(std::uint64_t leave_out);

// Raises `window`, waits `settle`, and types Ctrl+V through XTEST.
PasteKeys paste_into_window(std::uint64_t window, std::chrono::milliseconds settle);

}  // namespace corvane::platform::x11

namespace corvane::platform::gtk {

// The toolkit's CLIPBOARD, on whichever backend GDK runs.
std::expected<void, ClipboardError> copy_to_clipboard(std::string text, std::chrono::milliseconds wait);
std::unique_ptr<watch_handle> start_clipboard_watch(std::function<void(const clipboard_offer&)> on_change,
                                                    std::size_t text_cap);

}  // namespace corvane::platform::gtk
