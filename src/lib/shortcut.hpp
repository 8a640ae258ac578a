#pragma once
#include <optional>
#include <span>
#include <string_view>

namespace corvane {

// One toggle-shortcut choice: the accelerator as the global-shortcut facility names it, and the
// label the log and get_shortcut show.
struct shortcut_candidate {
  std::string_view accelerator;
  std::string_view label;
};

// In order of preference; the first one the desktop lets us have is used.
std::span<const shortcut_candidate> shortcut_candidates();

// The candidate a fired accelerator belongs to, or none for a shortcut that is not ours.
std::optional<shortcut_candidate> match_shortcut(std::string_view accelerator);

}  // namespace corvane
