#pragma once
#include <string>

namespace corvane::framework {

// A global shortcut by physical key (UI Events code: "Space", "KeyN", "F5", "Digit1") and
// modifiers. The bits are the ones a fired shortcut reports back, so callers compare them as
// they registered them.
struct shortcut {
  enum modifier : unsigned { alt = 1, control = 2, shift = 4, super = 8 };
  unsigned modifiers = 0;
  std::string key;
  bool operator==(const shortcut&) const = default;
};

}  // namespace corvane::framework
