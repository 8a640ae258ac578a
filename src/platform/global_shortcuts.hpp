#pragma once
// One global shortcut bound by the desktop through its GlobalShortcuts portal, where the session
// bus offers one (newer portals with KDE and GNOME backends; not Debian 12's). The desktop, not
// the app, decides which keys trigger it and may ask the user first, so the answer can come late
// or never: every call is asynchronous on the UI thread's main loop and none holds up the caller.
#include <functional>
#include <memory>
#include <string>

namespace corvane::platform {

struct portal_shortcut {
  std::string id;                 // the app's own name for it
  std::string description;        // what it does, in the user's language: the desktop shows it
  std::string preferred_trigger;  // in the XDG shortcuts form ("ALT+space"); only a wish
};

// Each callback runs on the UI thread, never after the session handle is dropped.
struct portal_shortcut_events {
  // The keys the desktop says trigger the shortcut, in its own words ("Alt+Space"); again when
  // the user changes them later, and "" when the desktop no longer binds any.
  std::function<void(const std::string& trigger)> bound;
  // At most once, when the binding came to nothing: no portal, one without GlobalShortcuts, a
  // refusal, or nothing bound. `why` is for the log.
  std::function<void(const std::string& why)> unavailable;
  // The shortcut was pressed.
  std::function<void()> activated;
};

struct portal_shortcut_session {
  virtual ~portal_shortcut_session() = default;
};

// Asks the portal on the session bus to bind the shortcut for `app_id` (the base name of the
// app's desktop entry). Dropping the handle closes the portal session. UI thread.
std::unique_ptr<portal_shortcut_session> bind_portal_shortcut(std::string app_id, portal_shortcut shortcut,
                                                              portal_shortcut_events events);

}  // namespace corvane::platform
