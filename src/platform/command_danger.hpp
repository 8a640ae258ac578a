#pragma once
#include <string_view>

#include "platform/program_runs.hpp"

namespace corvane::command_danger {

// Which programs of this system delete or remove something (files, file systems, packages,
// accounts, uncommitted work, scheduled jobs, every process) or stop the machine, so that the command tool asks the user before running them.
// Pure; safe from any thread.

// Whether this run must be confirmed first: a program on the list with the arguments that make
// it delete, or a program that cannot be known without running the line.
bool asks(const program_runs::program_run& run);

// Whether the text, cut roughly into words, names a program the rules know together with the
// arguments that make it ask (rm anywhere; git only before rm or clean). For lines that cannot be
// read to the end (an unclosed quote): there a mention is enough to ask.
bool mentions_rule_program(std::string_view text);

}  // namespace corvane::command_danger
