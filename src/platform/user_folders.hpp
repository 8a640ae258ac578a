#pragma once
#include <filesystem>
#include <vector>

namespace corvane::platform {

// The user's own folders, in this order: Documents, Desktop and Downloads as the desktop names
// them (the XDG user folders; each only when it is set and exists), then ~/dev when it is an
// existing folder. A folder set to the home folder itself (how xdg-user-dirs marks one that is
// switched off) and a folder named twice are left out. Callable from any thread.
std::vector<std::filesystem::path> user_folders();

}  // namespace corvane::platform
