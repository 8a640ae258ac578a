#pragma once
#include <optional>
#include <string>

#include "framework/app_handle.hpp"
#include "platform/clipboard_watch.hpp"

namespace corvane::clipboard {

// At most this many characters of a copied text reach the page.
inline constexpr std::size_t max_clip_chars = 4000;
// As many bytes as that many characters can take: all of a copy that is ever read.
inline constexpr std::size_t max_clip_bytes = max_clip_chars * 4;

// The text to show for a clipboard change, or nothing: not what this app copied, nothing a
// password manager marked secret, only text, not blank, and never a text holding an API key.
// The text is cut at a NUL and after max_clip_chars characters, otherwise sent as copied.
std::optional<std::string> clip_text_to_send(const platform::clipboard_offer& offer);

// Follows the clipboard and emits corvane://clip. UI thread, once.
void start_clipboard_watcher(const framework::app_handle& app);

}  // namespace corvane::clipboard
