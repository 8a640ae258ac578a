#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// Moves one path to the trash; the default is the desktop's trash, tests pass their own.
using trash_call = std::function<std::expected<void, std::string>(const std::string& path)>;
trash_call desktop_trash();

// The entry `delete_path` checks, asks about and trashes, resolved once the way the kernel
// reads the path: its folder's real path and its own name (a link is the link itself). A
// relative path gives "절대 경로로 알려 주세요.", one naming nothing (empty, holding NUL, or
// missing) "그 파일이 없어요.". Reads the file system.
std::expected<std::string, std::string> trash_target(std::string_view path);

// `delete_path` after the user said yes: sends the trash_target of the path to the trash, never
// deleting it for good; refused as trash_target refuses, and a path the trash cannot take stays
// where it is and fails with the system's reason. Success is "휴지통으로 보냈어요: {}" with the
// resolved path. Blocking.
std::expected<std::string, std::string> recycle_path(std::string_view path, const trash_call& trash = desktop_trash());

}  // namespace corvane
