#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// Start at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/<entry>.desktop)
// that starts this executable with the given arguments. Errors are the system's texts.

// Enabled when the entry exists and neither hides nor disables itself.
std::expected<bool, std::string> autostart_enabled(std::string_view entry);
std::expected<void, std::string> enable_autostart(std::string_view entry, std::string_view display_name,
                                                  const std::vector<std::string>& args);
// Removing an entry that is not there succeeds.
std::expected<void, std::string> disable_autostart(std::string_view entry);

// The Exec= value that starts program with args, quoted as desktop entries require.
std::string desktop_exec_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace corvane::platform
