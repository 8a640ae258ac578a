#pragma once
#include <string_view>

namespace corvane {

// Start-up timing for the benchmark: with CORVANE_STARTUP_TRACE set in the environment, each
// mark writes one log line "startup: <clock> ms <what>", the clock being CLOCK_MONOTONIC in
// milliseconds, the clock the benchmark reads when it starts the process. Without the variable
// a mark costs one load of a flag and writes nothing. Callable from any thread.
bool startup_tracing();
void startup_mark(std::string_view what);

// The monotonic clock in milliseconds, as the marks print it.
double monotonic_ms();

}  // namespace corvane
