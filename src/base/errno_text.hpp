#pragma once
#include <string>

namespace corvane {

// The system's text for an errno value, as our messages quote it.
std::string errno_text(int error);

}  // namespace corvane
