#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::platform {

// Opens a file or folder with the program the desktop associates with it. The path is handed
// over as a file, never parsed as an address, so names holding "%", "#" or ":" open as named.
// The error is a user-facing text (language by ui_english). Callable from any thread; it only
// starts the program and never waits for it.
std::expected<void, std::string> open_path(const std::filesystem::path& path);

// True when the address is one the opener hands to the default browser or mail/phone handler:
// scheme http, https, mailto or tel (scheme letters in any case), no control characters.
bool is_openable_address(std::string_view address);

// Opens an address accepted by is_openable_address with its default handler; any other address
// is refused without starting anything.
std::expected<void, std::string> open_address(std::string_view address);

}  // namespace corvane::platform
