#pragma once
#include <string_view>

namespace corvane {

// Writes "[corvane] " + redact_secrets(message) + "\n" to standard error as one write.
// Callable from any thread; lines of different threads never interleave. Never fails
// towards the caller: with no standard error, or when the write fails, the line is dropped.
void log_line(std::string_view message);

// The fixed start-up lines that carry no user text skip redaction.
void log_fixed(std::string_view message);

}  // namespace corvane
