#pragma once
#include <string_view>

#include "platform/program_runs.hpp"

namespace corvane::command_danger {

// Which programs of this system delete or remove something (files, file systems, packages,
// accounts) or stop the machine, so that the command tool asks the user before running them.
// Pure; safe from any thread.

// Whether this run, a known program with its arguments, must be confirmed first.
bool asks(const program_runs::program_run& run);

// Whether a program word that globs (base name as written, e.g. "r?") could name a program the
// rules know.
bool pattern_may_name_rule_program(std::string_view pattern);

// Whether the text, cut roughly into words, names a program the rules know together with the
// arguments that make it ask (rm anywhere; git only before rm or clean). For lines that cannot be
// read to the end, or whose program is only known when run ("x=rm; $x f"): there a mention is
// enough to ask.
bool mentions_rule_program(std::string_view text);

}  // namespace corvane::command_danger
