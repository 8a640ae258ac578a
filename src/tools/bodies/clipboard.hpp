#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/paste_keys.hpp"

namespace corvane {

// What the clipboard tools drive; the default is the desktop, tests pass fakes.
struct ClipboardCalls {
  std::function<std::expected<void, platform::ClipboardError>(std::string text)> set_text;
  std::function<platform::PasteKeys(std::uint64_t window, std::chrono::milliseconds settle)> paste_into;
};
ClipboardCalls desktop_clipboard();

// How long the window brought to the front gets before the keys arrive.
inline constexpr std::chrono::milliseconds kPasteSettle{120};

// `copy_text`: "복사했어요." or the error text. Blocking: waits for the UI thread.
std::expected<std::string, std::string> copy_text_blocking(std::string text,
                                                           const ClipboardCalls& calls = desktop_clipboard());

// `paste_text`: copies the text, brings `window` (the last window the user worked in, 0 for
// none) to the front and types the paste shortcut into it. "붙여 넣었어요." or the error text;
// once the copy worked the text stays on the clipboard, and the texts say so. Blocking.
std::expected<std::string, std::string> paste_text_blocking(std::string text, std::uint64_t window,
                                                            const ClipboardCalls& calls = desktop_clipboard());

}  // namespace corvane
