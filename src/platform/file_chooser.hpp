#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// Asks the user for one local file with the desktop's open dialog. UI thread only; returns at
// once. `done` runs once on the UI thread with the chosen file's absolute path, or nothing when
// the dialog is closed without a choice.
void choose_file(std::string_view title, std::function<void(std::optional<std::string>)> done);

}  // namespace corvane::platform
