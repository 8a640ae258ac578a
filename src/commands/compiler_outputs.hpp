#pragma once
// What a C compiler writes when it is not told where (a.out, NAME.o, NAME.s), for the command
// tool's rules on what a line writes over (command_writes.cpp). Pure.
#include <optional>
#include <vector>

#include "commands/command_danger.hpp"

namespace corvane::command_danger {

// The files a run of a C or C++ compiler (cc, gcc-12, clang++…) writes; nothing when the run is
// no compiler's.
std::optional<std::vector<overwrite>> compiler_outputs(const program_runs::program_run& run);

}  // namespace corvane::command_danger
