#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "framework/shortcut.hpp"

namespace corvane {

// One toggle-shortcut choice: modifiers (framework::shortcut's bits) and physical key (UI Events
// code), the label the log and get_shortcut show, and the same keys in the XDG shortcuts form a
// desktop portal takes as a wish.
struct shortcut_candidate {
  unsigned modifiers;
  std::string_view key;
  std::string_view label;
  std::string_view portal_trigger;
};

// In order of preference; the first one the desktop lets us have is used.
std::span<const shortcut_candidate> shortcut_candidates();

// The candidate a fired shortcut belongs to (modifiers other than Alt, Control, Shift and
// Super are not compared), or none for a shortcut that is not ours.
std::optional<shortcut_candidate> match_shortcut(unsigned modifiers, std::string_view key);

}  // namespace corvane
