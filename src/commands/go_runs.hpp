#pragma once
// The Go code `go run` builds and runs: the .go files it is given, or those of the package folder
// it names, read before the line runs so that the command tool judges their calls as it judges
// other languages' code. Blocking file reads: never on the UI thread.
#include <optional>
#include <string>

#include "commands/program_runs.hpp"

namespace corvane::go_runs {

enum class code_read { no_go_run, read, unknown };

// The files' text, joined, in `code`; unknown when a file or folder cannot be read or is too
// long, and no_go_run for any other run (go build, go run of a remote package).
code_read code_of(const program_runs::program_run& run, std::string& code);

}  // namespace corvane::go_runs
