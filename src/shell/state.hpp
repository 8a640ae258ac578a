#pragma once
// The shell's managed values: what the page last asked of the island's hit area, and the label
// of the registered shortcut.
#include <string>

#include "base/guarded.hpp"
#include "shell/hover/hover.hpp"

namespace corvane {

// The managed form: one instance shared (by the framework's state store and the hover watcher)
// as std::shared_ptr<SharedHoverState>.
using SharedHoverState = guarded<hover::page_view>;

// The label of the registered toggle shortcut; empty when none could be registered.
struct ShortcutName : guarded<std::string> {};

}  // namespace corvane
