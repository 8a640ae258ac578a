#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/shell_words.hpp"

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
  // The folder it starts in, as the line's cd, pushd and popd leave it: empty for the folder the
  // line starts in, else a path ("~/" the home, a relative one from the line's folder), never
  // ending in "/"; nothing when only running the line tells (cd "$X", cd -, a cd that may or may
  // not have run, find -execdir, env -C). Whether that folder exists is the caller's to check.
  std::optional<std::string> folder = std::string();
  // What it reads as input, when the line gives it: a here-document's body or a here-string, or
  // what "cat" with one of those, or "echo" with plain words, pipes into it.
  std::optional<std::string> input;
  // Whether its input is a pipe from the command before it.
  bool piped = false;
  bool operator==(const program_run&) const = default;
};

// A file a redirection empties, and the folder its name is read from (as program_run::folder).
struct truncation {
  shell_words::word target;
  std::optional<std::string> folder;
  // What is written there, when the line shows it: cat's here-document, echo's plain words.
  std::optional<std::string> text = std::nullopt;
  bool operator==(const truncation&) const = default;
};

struct reading {
  std::vector<program_run> runs;
  bool complete = true;   // as shell_words::reading::complete, for any line read along the way
  bool too_deep = false;  // a command string nested deeper than shell_words::kMaxNesting
  std::vector<truncation> truncated;  // as shell_words::simple_command::truncated, for every line read
};

// The folder `name` names from `folder` (both as program_run::folder): nothing when `folder` is
// unknown and `name` is relative, or `name` is another user's home ("~bob").
std::optional<std::string> folder_join(const std::optional<std::string>& folder, std::string_view name);

reading read_program_runs(std::string_view line);

// Whether the program name (a base name, lower case) is a shell this reader knows (sh, bash, zsh…).
bool is_shell(std::string_view program);

}  // namespace corvane::program_runs
