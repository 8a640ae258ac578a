#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/program_runs.hpp"

namespace corvane::interpreter_code {

// Code that the command tool's line hands to a language interpreter (python -c, node -e, ruby -e,
// php -r, perl -e, a here-document fed to "python3 -", a script file), looked at for the calls
// that delete a file or open one for writing. Pure; safe from any thread.

enum class language { python, node, ruby, php, perl };

// The language a program runs, by its base name in lower case ("python3.12", "nodejs").
std::optional<language> language_of(std::string_view program);

// The language a script's first line names ("#!/usr/bin/env python3", "#!/usr/bin/perl -w").
std::optional<language> language_of_first_line(std::string_view text);

// What a run of an interpreter carries out: the code given on the line (every -e joined), the
// input it reads its code from ("python3 -", or no script at all), or the script file it names.
struct code_given {
  std::optional<std::string> code;
  std::optional<shell_words::word> script;
};
code_given code_of(language lang, const program_runs::program_run& run);

// Whether the code holds one of the language's calls that delete a file or open one for
// writing (os.remove, unlinkSync, File.delete, unlink, open(…, 'w'), …).
bool changes_files(language lang, std::string_view code);

}  // namespace corvane::interpreter_code
