#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bodies/fs_util.hpp"
#include "tools/contract/confirm.hpp"
#include "tools/contract/tool_call.hpp"

namespace corvane {

// Whether run_command must ask before running this command line: it would start a program that
// deletes or removes something or stops the machine, or it cannot be read well enough to tell.
// The shell scripts it runs (". FILE", "sh FILE", "./FILE" with a shell's first line) are read
// from disk, from the folder the line's cd leads to, and judged alike; one that cannot be read,
// is too long, or sits in a folder only running the line tells, asks. Code of another language
// (given on the line, fed as input, or a script named by its first line or to its interpreter)
// asks when it deletes files, and the command lines it runs are judged as the line is. make's
// recipes and the package.json scripts of npm, yarn and pnpm are read from their files and
// judged as shell lines too (task_runs); a file that cannot be read, or is too involved to
// follow, asks.
bool is_dangerous_command(std::string_view command);

// What is_dangerous_command found: a deletion read in the line, or a part of it (a program, a
// script, a makefile, a nesting) that only running it tells, or neither.
enum class command_risk { none, unknown, deletes };
command_risk deletion_risk(std::string_view command);

// The question before a line whose effects cannot all be read before it runs.
inline constexpr std::string_view kUnknownCommandKo = "무엇을 할지 미리 다 알 수 없어요. 실행할까요?";
inline constexpr std::string_view kUnknownCommandEn = "I can't tell everything this will do. Run it?";

using path_probe = std::function<bool(std::string_view path)>;

// Whether the command line empties or replaces a file that file_exists finds: a redirection that
// empties it first (">", ">|", "&>"), a program that writes over a file it is given by name
// (cp, mv, tee, sort -o…; command_danger::overwritten_files), a folder copied whole onto files
// that are there, or an archive unpacked over them (its members listed by its own program), also
// inside the scripts it runs and the files interpreter code writes, copies or moves onto
// (interpreter_code::effects_of). A name known only when the line runs ("> $f"), a relative one
// after a cd only running the line tells, and an archive that cannot be listed count as
// existing.
bool overwrites_existing_file(std::string_view command, path_probe file_exists);

// The files that are there and that the command line would empty or replace, as
// overwrites_existing_file finds them, each named once by its path as the line sees it from the
// app's folder; nothing when one of them is known only when the line runs.
std::optional<std::vector<std::string>> existing_files_overwritten(std::string_view command,
                                                                   path_probe file_exists = corvane::regular_file_exists);

// Whether a tool must ask first, and what, by its registry row's rule. path_exists answers for
// the "path" argument as passed, file_exists for the files a command would empty (parameters so
// tests need no files).
std::optional<confirm_text> approval_for(const ToolCall& call, bool confirm_on, path_probe path_exists = corvane::path_exists,
                                         path_probe file_exists = corvane::regular_file_exists);

inline constexpr std::string_view kRefusedText = "사용자가 거절했거나 답이 없어서 하지 않았어요.";

}  // namespace corvane
