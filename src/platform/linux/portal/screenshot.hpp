#pragma once
// The screen through the desktop's Screenshot portal, for compositors that let no client copy
// the screen itself (GNOME, KDE). Private to the Linux implementations.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/paths.hpp"
#include "platform/screen.hpp"

namespace corvane::platform::portal {

// The part of the desktop picture `whole` that shows `monitor` (in the coordinates of a screen
// of its screen_width x screen_height, which the picture may show at another scale); the whole
// picture when the monitor is unknown or does not lie inside that screen.
ScreenPixels crop_to_monitor(ScreenPixels whole, const std::optional<x11::monitor_area>& monitor);

// Asks the portal for the screen without asking the user, reads the picture it hands over,
// and deletes that file when it lies where portals write theirs. Blocking, with a deadline;
// callable from any thread.
std::expected<ScreenPixels, GrabError> grab_desktop(const std::optional<x11::monitor_area>& monitor);

// The folders portals save their pictures in, as real paths: the pictures folder (and its
// Screenshots folder), the home folder, the temporary folder.
std::vector<std::filesystem::path> picture_folders();

// Whether a file the portal handed over may be deleted: a plain file of ours, not a link and
// with no other name, directly in one of `folders` (real paths).
bool may_delete_handed_file(const std::string& path, const std::vector<std::filesystem::path>& folders);

}  // namespace corvane::platform::portal
