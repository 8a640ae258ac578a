#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_words.hpp"

namespace corvane::program_runs {

// The programs a command line of the command tool's shell would start, found by reading it
// (shell_words) and then looking through what merely runs another program: wrappers such as sudo,
// env, xargs, flock or tmux (their options stepped over), a shell given a command string (sh -c),
// eval, and find's -exec. Pure; safe from any thread.

struct program_run {
  // Base name of the program word, ASCII lower-cased ("/bin/RM" reads "rm").
  std::string program;
  // False when the program cannot be known without running the line: its word expands or globs
  // (then program holds the word's base name as written), a shell or another runner reads its
  // commands from input, or an alias is defined (then every later word may stand for another).
  bool known = true;
  std::vector<shell_words::word> args;
  // The shell functions whose bodies hold this run, outermost first.
  std::vector<std::string> functions;
  // The file whose commands this run may carry out, when the line names one: what a shell is
  // given to read (". FILE", "source FILE", "sh FILE"), or a program named by a path ("./FILE"),
  // which is a shell script only by its first line (by_shell false).
  struct script_file {
    shell_words::word path;
    bool by_shell = true;
    bool operator==(const script_file&) const = default;
  };
  std::optional<script_file> script;
  bool operator==(const program_run&) const = default;
};

struct reading {
  std::vector<program_run> runs;
  bool complete = true;   // as shell_words::reading::complete, for any line read along the way
  bool too_deep = false;  // a command string nested deeper than shell_words::kMaxNesting
  std::vector<shell_words::word> truncated;  // as shell_words::reading::truncated, for every line read
};

reading read_program_runs(std::string_view line);

// Whether the program name (a base name, lower case) is a shell this reader knows (sh, bash, zsh…).
bool is_shell(std::string_view program);

}  // namespace corvane::program_runs
