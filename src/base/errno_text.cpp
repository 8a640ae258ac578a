#include "base/errno_text.hpp"

#include <cstring>

namespace corvane {

std::string errno_text(int error) {
  char buffer[256];
  // The GNU strerror_r: the text may be a static string rather than the buffer.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace corvane
