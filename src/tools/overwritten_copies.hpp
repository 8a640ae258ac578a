#pragma once
// The old files a command line writes over, kept in the trash before it runs, as write_file keeps
// the file it replaces: the command still finds each in place.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// More files, or more bytes, than a quick copy before a command: such a line asks instead.
inline constexpr std::size_t kMaxKeptFiles = 32;
inline constexpr std::uintmax_t kMaxKeptBytes = 512ull * 1024 * 1024;

// Whether copies of these files can be kept before the line runs: few and small enough. Reads
// their sizes.
bool copies_can_be_kept(const std::vector<std::string>& files);

// run_command's first step: a copy of every file the line would empty or replace goes to the
// trash (keep_copy_in_trash), unless they cannot be named or copied quickly, which the approval
// asked the user about. The text why an old file could not be kept, in which case the line must
// not run. Blocking.
std::expected<void, std::string> keep_overwritten_files(std::string_view command);

}  // namespace corvane
