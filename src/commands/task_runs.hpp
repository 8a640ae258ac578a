#pragma once
// What a task runner on a command line would carry out, read from its makefile or package.json
// before the line runs, so that the command tool's approval judges those lines as its own.
// Blocking file reads, capped in size: never on the UI thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/program_runs.hpp"

namespace corvane::task_runs {

struct carried_out {
  // False when the file cannot be read, is longer than a quick job's, or is too involved to
  // follow: then only running the line tells what it does.
  bool followed = false;
  // Shell lines, each for a shell of its own.
  std::vector<std::string> lines;
  // The folder they run in, as program_run::folder.
  std::optional<std::string> folder;
};

// Nothing when the run is no task runner's. `line` is the command line that holds the run: a
// value it sets ("CC=clang make") is one the makefile's reading cannot be sure of.
std::optional<carried_out> lines_carried_out(const program_runs::program_run& run, std::string_view line);

}  // namespace corvane::task_runs
