#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/paste_keys.hpp"

namespace corvane {

// What the clipboard tools drive: the desktop's clipboard and keys, or fakes in tests.
struct ClipboardCalls {
  std::function<std::expected<void, platform::ClipboardError>(std::string text)> set_text;
  std::function<platform::PasteKeys(std::uint64_t window, std::chrono::milliseconds settle)> paste_into;
};

// The desktop's own, through the toolkit and XTest (desktop_clipboard.cpp). Only the app
// reaches it: the tool server, which names the tools but never runs them, then links neither.
ClipboardCalls desktop_clipboard();

// The calls the clipboard tools use, installed once by the app before any tool runs; null
// before that, when the tools answer that the app is not ready. Safe from any thread.
void install_clipboard(ClipboardCalls calls);
const ClipboardCalls* installed_clipboard();

// How long the window brought to the front gets before the keys arrive.
inline constexpr std::chrono::milliseconds kPasteSettle{120};

// `copy_text`: "복사했어요." or the error text. Blocking: waits for the UI thread.
std::expected<std::string, std::string> copy_text_blocking(std::string text, const ClipboardCalls& calls);

// `paste_text`: copies the text, brings `window` (the last window the user worked in, 0 for
// none) to the front and types the paste shortcut into it. "붙여 넣었어요." or the error text;
// once the copy worked the text stays on the clipboard, and the texts say so. Blocking.
std::expected<std::string, std::string> paste_text_blocking(std::string text, std::uint64_t window,
                                                            const ClipboardCalls& calls);

}  // namespace corvane
