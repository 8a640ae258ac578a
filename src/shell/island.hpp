#pragma once
// The island window and the process-wide slots around it that the setup hook fills once.
#include <atomic>
#include <cstdint>
#include <optional>

#include "base/foreground.hpp"
#include "framework/app_handle.hpp"
#include "platform/drop_catcher.hpp"

namespace corvane {

inline constexpr const char* island_label = "island";

// Sends an event to the page from any thread; a failure (the app is going down) is dropped.
inline void emit_event(const framework::app_handle& app, std::string name, event_payload payload) {
  framework::app_handle sender = app;
  (void)sender.emit(std::move(name), std::move(payload));
}

// The web-view window labelled "island"; none until the framework created it.
std::optional<framework::window> island_window(const framework::app_handle& app);

// Whether the island catches the mouse, as last asked by the hover watcher or the shortcut.
// The change itself is carried to the UI thread; the caller never waits for it.
bool island_catches_mouse();
void set_island_catches_mouse(const framework::app_handle& app, bool on);
// UI thread: the change is made at once (the shortcut wants the mouse before it emits).
void set_island_catches_mouse_now(const framework::window& island, bool on);

// The drop catcher, created once by setup; used on the UI thread only.
platform::drop_catcher* drop_catcher_slot();
void fill_drop_catcher_slot(std::unique_ptr<platform::drop_catcher> catcher);

// The page's last set_idle, kept for the web view's memory policy (WebKitGTK has no runtime
// memory target to hand it to).
extern std::atomic<bool> island_idle;

}  // namespace corvane
