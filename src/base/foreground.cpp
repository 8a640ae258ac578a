#include "base/foreground.hpp"

namespace corvane {

std::atomic<std::uint64_t> last_foreground_window{0};

}  // namespace corvane
