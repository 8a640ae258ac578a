#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane {

inline constexpr const char* app_identifier = "kr.corvane.app";

// $XDG_DATA_HOME/kr.corvane.app, else ~/.local/share/kr.corvane.app; an error text when
// neither XDG_DATA_HOME nor HOME gives an absolute folder. Not created here.
std::expected<std::filesystem::path, std::string> app_data_dir();

// $XDG_STATE_HOME/kr.corvane.app, else ~/.local/state/kr.corvane.app: what the app keeps between
// runs that is no user data (the spend a full or read-only data folder could not take). Not
// created here.
std::expected<std::filesystem::path, std::string> app_state_dir();

// The app's own folder at `path`, made when missing (parents as usual) and closed to others:
// one of ours that others may enter is set to 0700. A folder of another owner is left alone.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& path);

// Closes what lies below `path` to others: group and other bits off every folder and file of
// ours. Links are not followed.
void close_to_others(const std::filesystem::path& path);

// The executable this process runs (/proc/self/exe): the app module's folder, the tool server
// and HTTP helper the app starts, the autostart entry's command.
std::expected<std::filesystem::path, std::error_code> own_executable();

}  // namespace corvane
