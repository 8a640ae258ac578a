#pragma once
#include <expected>
#include <string>

namespace corvane::platform {

// Moves a file or folder (a link itself, never what it points to) to the desktop's trash, from
// where the user can put it back. Never deletes: when the trash cannot take it, the path stays
// where it is and the error is the system's reason. Blocking; callable from any thread.
std::expected<void, std::string> move_to_trash(const std::string& path);

}  // namespace corvane::platform
