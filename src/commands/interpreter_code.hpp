#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_danger.hpp"
#include "commands/program_runs.hpp"

namespace corvane::interpreter_code {

// Code that the command tool's line hands to a language interpreter (python -c, node -e, ruby -e,
// php -r, perl -e, a here-document fed to "python3 -", a script file), looked at for the calls
// that delete, write over, copy or move files and the command lines it runs. Pure; safe from
// any thread.

// Go is no interpreter of a line's code: its files are read for `go run` alone (go_runs.hpp).
enum class language { python, node, ruby, php, perl, go };

// The language a program runs, by its base name in lower case ("python3.12", "nodejs").
std::optional<language> language_of(std::string_view program);

// The language a script's first line names ("#!/usr/bin/env python3", "#!/usr/bin/perl -w").
std::optional<language> language_of_first_line(std::string_view text);

// What a run of an interpreter carries out: the code given on the line (every -e joined), the
// input it reads its code from ("python3 -", or no script at all), or the script file it names.
struct code_given {
  std::optional<std::string> code;
  std::optional<shell_words::word> script;
  bool from_input = false;  // it reads its code from input, whether the line shows that or not
};
code_given code_of(language lang, const program_runs::program_run& run);

// What code does to files and what it runs, as far as its calls and their literal arguments
// tell: calls that delete (os.remove, unlinkSync, File.delete, unlink…); the files it writes
// over, copies or moves onto (open(…, 'w'), write_text, shutil.copy, os.replace, copyFileSync,
// renameSync, cpSync, File::Copy, FileUtils.cp, PHP's copy and rename…), each a name as the
// code gives it (one only running the code tells expands); and the shell lines it runs
// (os.system, subprocess.run, child_process, system, backquotes), a literal argument list read
// as the command line it is.
struct code_effects {
  bool deletes = false;
  std::vector<command_danger::overwrite> writes;
  std::vector<std::string> lines;
  // os.chdir and the like: its relative names are from a folder only running it tells.
  bool changes_folder = false;
};
code_effects effects_of(language lang, std::string_view code);

// "python3 -m MODULE ARGS…": the module and the words after it.
struct module_run {
  std::string name;
  std::vector<shell_words::word> args;
};
std::optional<module_run> python_module(const program_runs::program_run& run);

}  // namespace corvane::interpreter_code
