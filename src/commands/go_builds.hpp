#pragma once
// What `go build` writes where it is not told a file: the package's program, named after its
// import path, in the folder it runs in. The name comes from the module's go.mod and the
// package's own files, read before the line runs, so the command tool can judge the write as it
// judges a C compiler's a.out. Blocking file reads: never on the UI thread.
#include <optional>
#include <string_view>
#include <vector>

#include "commands/command_danger.hpp"
#include "commands/program_runs.hpp"

namespace corvane::go_builds {

// The program file a run of `go build` writes (none when it builds several packages, a library,
// or only prints); nothing when the run is no `go build`. A name only running the line tells
// comes back as an expansion, so it asks. `line`, the command line that holds the run, may set
// GOOS for it.
std::optional<std::vector<command_danger::overwrite>> outputs(const program_runs::program_run& run,
                                                              std::string_view line);

}  // namespace corvane::go_builds
