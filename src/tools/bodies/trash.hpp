#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// Moves one path to the trash; the default is the desktop's trash, tests pass their own.
using trash_call = std::function<std::expected<void, std::string>(const std::string& path)>;
trash_call desktop_trash();

// `delete_path` after the user said yes: sends the path to the trash, never deleting it for
// good. Relative and NUL-holding paths are refused, a path naming nothing gives
// "그 파일이 없어요.", and a path the trash cannot take stays where it is and fails with the
// system's reason. Success is "휴지통으로 보냈어요: {}" with the path as given. Blocking.
std::expected<std::string, std::string> recycle_path(std::string_view path, const trash_call& trash = desktop_trash());

}  // namespace corvane
