#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace corvane {

// On the first run (no "autostart.done" in the data folder) turns on start with the login
// through `enable` and writes the marker, whether or not that worked, so the app asks at most
// once; afterwards the user's choice stands.
void first_run_autostart(const std::filesystem::path& data_dir,
                         const std::function<std::expected<void, std::string>()>& enable);

}  // namespace corvane
