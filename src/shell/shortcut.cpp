#include "shell/shortcut.hpp"

#include <array>

namespace corvane {

namespace {
constexpr std::array<shortcut_candidate, 3> candidates{{
    {mod_alt, "Space", "Alt + Space"},
    {mod_alt | mod_shift, "Space", "Alt + Shift + Space"},
    {mod_control | mod_alt, "KeyN", "Ctrl + Alt + N"},
}};
constexpr unsigned compared = mod_alt | mod_control | mod_shift | mod_super;
}  // namespace

std::span<const shortcut_candidate> shortcut_candidates() { return candidates; }

std::optional<shortcut_candidate> match_shortcut(unsigned modifiers, std::string_view key) {
  for (const auto& c : candidates)
    if (c.key == key && c.modifiers == (modifiers & compared)) return c;
  return std::nullopt;
}

}  // namespace corvane
