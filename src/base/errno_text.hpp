#pragma once
#include <string>

namespace corvane {

// The system's text for an errno value, as our messages quote it.
std::string errno_text(int error);

// Why a folder or file could not be written, in the user's language: the common causes in words
// of our own (no permission, read-only, disk full, a file where a folder should be), any other
// as the system's text.
std::string write_failure_reason(int error);

}  // namespace corvane
