#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell_words {

// Reads a command line of the command tool's shell into its simple commands, the way the shell
// would split and unquote it, without running anything: no expansion, no globbing, no PATH look-up.
// Pure; safe from any thread.

struct word {
  std::string text;      // quotes and escapes removed; expansions kept as written
  bool expands = false;  // held $name, ${…}, $(…) or `…` outside single quotes: its value is unknown
  bool globs = false;    // held an unquoted *, ?, [ or {: the shell may turn it into other words
  bool operator==(const word&) const = default;
};

struct simple_command {
  // Leading variable assignments and every redirection (with its target) are left out. Empty for
  // a command of redirections alone ("> F").
  std::vector<word> words;
  // Names of the shell functions whose bodies hold this command, outermost first.
  std::vector<std::string> functions;
  // The targets of its redirections that empty a file before writing (">", ">|", "&>", "N>"), in
  // reading order; appending and descriptor copies (">&2") are left out.
  std::vector<word> truncated;
  // The text it reads from a here-document (its body) or a here-string ("<<< WORD").
  std::optional<std::string> input;
  // Whether it reads the output of the command before it in a pipeline, and that command's place
  // in `commands` when it is a simple one (not a group or a subshell).
  bool piped = false;
  std::optional<std::size_t> pipe_source;
  // The subshells it runs in, outermost first, each by its number within the reading: "( … )",
  // a substitution, a pipeline's part or a command put in the background. What a command changes
  // in the shell (its folder) holds for the later commands whose list starts with these.
  std::vector<int> subshells;
  // Its and-or list ("a && b || c"), numbered within the reading, and whether it runs only after
  // the one before it succeeded ("&&") or failed ("||"); inside the body of an if, a loop or a
  // case, whether it runs at all depends on what ran before.
  std::size_t list = 0;
  bool after_and = false;
  bool after_or = false;
  bool in_body = false;
  bool operator==(const simple_command&) const = default;
};

struct reading {
  // In reading order: a command substitution's commands come before the command holding it.
  std::vector<simple_command> commands;
  // False when a quote or substitution is never closed; the rest of the line became one word.
  bool complete = true;
  // True when substitutions nest deeper than kMaxNesting; what lies deeper was not read.
  bool too_deep = false;
  // How many subshells and and-or lists were numbered.
  int subshells = 0;
  std::size_t lists = 0;
};

// How deep command lines may nest inside each other (substitutions here, `sh -c` and the like for
// the readers built on this one) before reading stops; deeper nesting is no honest command.
inline constexpr int kMaxNesting = 8;

// nesting: how deep this line already sits inside another one.
reading read_command_line(std::string_view line, int nesting = 0);

}  // namespace corvane::shell_words
