#pragma once
// The files a command line names, as the line would find them from the folder it runs in: for
// the command tool's approval, which reads scripts, makefiles and package.json files before the
// line runs. Blocking file reads: never on the UI thread.
#include <cstddef>
#include <optional>
#include <string>

#include "commands/shell_words.hpp"

namespace corvane::command_files {

// A file longer than this is no quick job the model wrote: it asks rather than being read.
inline constexpr std::size_t kScriptCap = 256 * 1024;

bool is_folder(const std::string& path);

// The folder a run starts in (program_run::folder) as a path here: empty for the line's own.
// A cd to a folder that is not there fails, and where the line then is only running it tells.
std::optional<std::string> folder_here(const std::optional<std::string>& folder);

// The path a word names as the line would see it from `folder` (program_run::folder; "~/" is
// the user's home); nothing when that is known only when the line runs: an expansion, a glob,
// another user's home, or a relative name in a folder that is not known.
std::optional<std::string> known_path(const shell_words::word& target, const std::optional<std::string>& folder);

// Reads a regular file (never a pipe or a terminal, which could hold the question up) to `cap`
// bytes and one more, so that a longer one shows; false when there is no such file.
bool read_regular(const std::string& path, std::size_t cap, std::string& text);

}  // namespace corvane::command_files
