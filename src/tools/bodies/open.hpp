#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tools/contract/tool_call.hpp"

namespace corvane {

// What open_target hands the target to. The default is the desktop's opener; tests pass fakes.
struct OpenerCalls {
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> open_path;
  std::function<std::expected<void, std::string>(std::string_view)> open_address;
};
OpenerCalls desktop_opener();

// `open_path` (web = false) and `open_url` (web = true): opens a path with its default program
// (always as a file, never read as an address) or an http/https address in the default browser.
// app_ready is whether the turn has an application handle. Returns the outcome "열었어요: {}"
// or the error text. Does not block: the opener only starts the program.
std::expected<ToolOutcome, std::string> open_target(bool app_ready, std::string_view target, bool web,
                                                    const OpenerCalls& opener = desktop_opener());

}  // namespace corvane
