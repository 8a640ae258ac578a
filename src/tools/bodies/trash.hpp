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

// Where a file that a write replaces goes first: the app sets the desktop's trash at start-up,
// tests their own (before any tool runs; never changed while one does). Until one is set, no
// write replaces a file.
void set_replaced_file_trash(trash_call trash);

// Before a write renames its new file over `target`: whatever is there (a file at the end of
// the links, never a folder) goes to the trash, so that replacing a file never loses the old
// one for good. True when something was trashed, false when nothing was there, or the text
// why the old file could not go, in which case the write must not replace it. Blocking.
std::expected<bool, std::string> trash_replaced_file(const std::string& target);

// Before a command writes over `target`: the file at the end of its links goes to the trash,
// and a copy of it made just before takes its place, so that the command still finds it there
// while the trash keeps the old one, to be put back where it was. Nothing to do when no regular
// file is there; the text why the old file could not be kept otherwise, in which case the
// command must not run. Blocking.
std::expected<void, std::string> keep_copy_in_trash(const std::string& target);

// `delete_path` after the user said yes: sends the trash_target of the path to the trash, never
// deleting it for good; refused as trash_target refuses, and a path the trash cannot take stays
// where it is and fails with the system's reason. Success is "휴지통으로 보냈어요: {}" with the
// resolved path. Blocking.
std::expected<std::string, std::string> recycle_path(std::string_view path, const trash_call& trash = desktop_trash());

}  // namespace corvane
