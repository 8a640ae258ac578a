#include "lib/shortcut.hpp"

#include <array>

namespace corvane {

namespace {
constexpr std::array<shortcut_candidate, 3> candidates{{
    {"<Alt>space", "Alt + Space"},
    {"<Alt><Shift>space", "Alt + Shift + Space"},
    {"<Ctrl><Alt>n", "Ctrl + Alt + N"},
}};
}  // namespace

std::span<const shortcut_candidate> shortcut_candidates() { return candidates; }

std::optional<shortcut_candidate> match_shortcut(std::string_view accelerator) {
  for (const auto& c : candidates)
    if (c.accelerator == accelerator) return c;
  return std::nullopt;
}

}  // namespace corvane
