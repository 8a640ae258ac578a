#pragma once
#include <string_view>
#include <vector>

#include "platform/program_runs.hpp"

namespace corvane::command_danger {

// Which programs of this system delete or remove something (files, file systems, packages,
// accounts, uncommitted work, scheduled jobs, every process) or stop the machine, so that the command tool asks the user before running them.
// Pure; safe from any thread.

// Whether this run must be confirmed first: a program on the list with the arguments that make
// it delete, or a program that cannot be known without running the line.
bool asks(const program_runs::program_run& run);

// A file a program writes over by its name, as the shell word naming it. When that names a
// folder, the files written are those inside it with the base names of `into` (cp a b folder/).
struct overwrite {
  shell_words::word path;
  std::vector<shell_words::word> into;
  bool operator==(const overwrite&) const = default;
};

// The files this run replaces or empties if they exist: the destination of cp, mv, install and
// ln -f, tee's files, sort -o, curl -o, wget -O, and the one path git checkout restores. The
// caller looks at which exist (and asks the overwrite question); forms that keep the old file
// (cp -n, mv --backup, tee -a) name none.
std::vector<overwrite> overwritten_files(const program_runs::program_run& run);

// Whether the text, cut roughly into words, names a program the rules know together with the
// arguments that make it ask (rm anywhere; git only before rm or clean). For lines that cannot be
// read to the end (an unclosed quote): there a mention is enough to ask.
bool mentions_rule_program(std::string_view text);

}  // namespace corvane::command_danger
