/*
 * Keeps one fixed table of toggle shortcuts, which is both handed out for choosing and searched
 * when a shortcut fires.
 */
#include "shell/shortcut.hpp"

#include <array>

namespace corvane {

namespace {
using mod = framework::shortcut::modifier;
constexpr std::array<shortcut_candidate, 3> candidates{{
    {mod::alt, "Space", "Alt + Space", "ALT+space"},
    {mod::alt | mod::shift, "Space", "Alt + Shift + Space", "SHIFT+ALT+space"},
    {mod::control | mod::alt, "KeyN", "Ctrl + Alt + N", "CTRL+ALT+n"},
}};
constexpr unsigned compared = mod::alt | mod::control | mod::shift | mod::super;
}  // namespace

std::span<const shortcut_candidate> shortcut_candidates() { return candidates; }

std::optional<shortcut_candidate> match_shortcut(unsigned modifiers, std::string_view key) {
  // Equality after masking, not a subset test: Alt+Shift+Space keeps its Shift bit, so it skips
  // the first row and matches the second.
  for (const auto& c : candidates)
    if (c.key == key && c.modifiers == (modifiers & compared)) return c;
  return std::nullopt;
}

}  // namespace corvane
