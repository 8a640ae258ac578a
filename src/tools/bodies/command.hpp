#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::chrono::milliseconds command_time_limit{30'000};

struct CommandResult {
  bool failed = false;  // true: the call failed (ok false)
  std::string text;     // Korean text for the model
};

// The `run_command` body: runs the text with /bin/sh -c in a UTF-8 locale, in its own process
// group, standard input from /dev/null, and answers what it printed (standard output first, then
// standard error, capped and cut on a character boundary). Blocking for up to the time limit
// plus a moment to collect the output: run it on the blocking pool. On the time limit the whole
// process group is killed. `time_limit` exists for tests; the tool always uses the default.
CommandResult run_command_blocking(std::string_view command,
                                   std::chrono::milliseconds time_limit = command_time_limit);

}  // namespace corvane
