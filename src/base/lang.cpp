#include "base/lang.hpp"

#include <fmt/format.h>

namespace corvane {

std::atomic<bool> ui_english{false};

std::string not_available_yet(std::string_view command) {
  return fmt::format("{} ({})", ko_en("아직 쓸 수 없는 기능이에요", "This isn't available yet"), command);
}

}  // namespace corvane
