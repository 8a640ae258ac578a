#pragma once
// The shell's managed values: what the page last asked of the island's hit area and the way to
// bring the window up to it at once, the label of the registered shortcut and the portal's
// binding of it.
#include <functional>
#include <memory>
#include <string>

#include "base/guarded.hpp"
#include "platform/global_shortcuts.hpp"
#include "shell/hover/hover.hpp"
#include "shell/hover/toggles.hpp"
#include "shell/page_store.hpp"

namespace corvane {

// The managed form: one instance shared (by the framework's state store and the hover watcher)
// as std::shared_ptr<SharedHoverState>.
using SharedHoverState = page_store;

// The toggles the page has not answered yet, and how each was judged.
struct ToggleJudge : guarded<hover::toggle_judge> {};

// Brings the island's input region (and, where the window is only as large as that region, the
// window) up to what the page shows now, rather than at the surface hover watcher's next poll;
// empty until that watcher runs.
struct SurfaceRegion : guarded<std::function<void()>> {};

// The label of the registered toggle shortcut; empty when none could be registered.
struct ShortcutName : guarded<std::string> {};

// On Wayland, the desktop portal's binding of the toggle shortcut, asked for once the page has
// said which language to describe it in. UI thread only.
struct PortalShortcut {
  bool asked = false;
  std::unique_ptr<platform::portal_shortcut_session> session;
};

}  // namespace corvane
