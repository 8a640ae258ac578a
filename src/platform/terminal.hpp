#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace corvane::platform {

// Opens a visible terminal window running the executable script at `script` (sign-in and
// installation windows). Tries x-terminal-emulator on PATH, then the desktop's default terminal
// through GIO. Returns once the window's process has started and has not failed within its first
// two seconds; it is then reaped in the background and never waited for. The error is the
// system's text, or the user's text for a terminal that ended at once with a failure.
std::expected<void, std::string> open_terminal(const std::filesystem::path& script);

}  // namespace corvane::platform
