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

// The executable this process runs (/proc/self/exe): the app module's folder, the tool server
// and HTTP helper the app starts, the autostart entry's command.
std::expected<std::filesystem::path, std::error_code> own_executable();

}  // namespace corvane
