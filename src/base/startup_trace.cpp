#include "base/startup_trace.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

#include "base/log.hpp"

namespace corvane {

bool startup_tracing() {
  static const bool on = [] {
    const char* value = std::getenv("CORVANE_STARTUP_TRACE");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
  }();
  return on;
}

double monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void startup_mark(std::string_view what) {
  if (!startup_tracing()) return;
  log_fixed(fmt::format("startup: {:.1f} ms {}", monotonic_ms(), what));
}

}  // namespace corvane
