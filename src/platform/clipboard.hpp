#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace corvane::platform {

enum class ClipboardError : std::uint8_t {
  no_display,    // no display to hold a clipboard, or the UI thread did not take the work in time
  not_accepted,  // the display server would not make us the clipboard's owner
};

// Puts a UTF-8 text on the desktop's clipboard, where it stays while the app runs and is handed
// to a clipboard manager, when one runs, as the app ends. The toolkit's clipboard belongs to
// the UI thread (the one running the default main context), so the work is carried there; the
// caller waits at most `wait` for it. Call it from any other thread.
std::expected<void, ClipboardError> copy_to_clipboard(std::string text,
                                                       std::chrono::milliseconds wait = std::chrono::seconds(5));

}  // namespace corvane::platform
