#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// One application as the desktop's menus list it.
struct desktop_app {
  std::string target;                   // what launch_target starts: the entry file's path
  std::vector<std::string> names;       // Name= first, then each translated Name[..]=, no repeats
  std::vector<std::string> categories;  // the freedesktop categories it lists
};

// The folders holding application entries, the user's first: $XDG_DATA_HOME (else
// ~/.local/share) and then each of $XDG_DATA_DIRS (else /usr/local/share and /usr/share), each
// joined with "applications". Relative entries are skipped, as the base directory rules ask.
std::vector<std::filesystem::path> application_folders();

// The applications of those folders that the menus would show, folder by folder and by name
// within a folder (subfolders up to four levels down). An entry is overridden by one with the
// same desktop id in an earlier folder, hidden ones included; entries that are hidden, are no
// application, are shown only on other desktops or whose program is not installed are left
// out. Blocking: reads every entry file.
std::vector<desktop_app> installed_apps(std::span<const std::filesystem::path> folders);

// One entry file's text as installed_apps reads it: the application it describes, or nothing
// when the menus would not show it (see installed_apps). target becomes the app's target.
std::optional<desktop_app> read_desktop_entry(std::string_view contents, std::string target);

// Windows' own programs, which the app launcher knows by name.
enum class system_program : std::uint8_t {
  calculator,      // calc.exe
  text_editor,     // notepad.exe
  paint,           // mspaint.exe
  file_manager,    // explorer.exe
  task_manager,    // taskmgr.exe
  settings,        // ms-settings:
  screen_clip,     // ms-screenclip:
  command_prompt,  // cmd.exe
};

// The position in apps of this desktop's counterpart of one of those programs, chosen by its
// freedesktop category (the desktop's default program for the matching file type first, then
// the shortest name); none where the desktop has no such program.
std::optional<std::size_t> system_program_app(system_program which, std::span<const desktop_app> apps);

// Long enough for a program that cannot start (or quits at once) to have ended, short enough
// not to be felt before the app's own window appears.
inline constexpr std::chrono::milliseconds kStartWatch{300};

// Starts an application by its entry file, with no files, through the desktop's own launcher:
// its command line is split by the entry rules and run without a shell. Waits up to `watch` so
// a program that cannot start, or ends at once with a failure, is reported as failed; the
// error is the reason, for the model. Blocking.
std::expected<void, std::string> launch_target(const std::string& target,
                                               std::chrono::milliseconds watch = kStartWatch);

}  // namespace corvane::platform
