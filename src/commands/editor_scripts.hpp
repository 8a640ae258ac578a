#pragma once
// Scripts of line editors (ed, ex, vim with its commands on the line), for the command tool's
// rules on what a line deletes or edits in place. Pure.
#include "commands/program_runs.hpp"

namespace corvane::command_danger {

// Whether the run is such an editor given commands that only print, move about and quit:
// nothing written back, no shell command run. Commands it would read from input the line does
// not give (a pipe, a file) count as unknown.
bool editor_only_reads(const program_runs::program_run& run);

}  // namespace corvane::command_danger
