#pragma once
// Escape alone, caught for the app wherever the keyboard is, on a Wayland desktop that lets an
// ordinary client ask for that. sway's IPC binds a key at run time, here to a launch of this
// executable with --answer-no, which the running instance hears on its single-instance socket;
// KWin's KGlobalAccel (on the session bus) takes a shortcut for a component of ours and signals
// its presses. GNOME Shell refuses GrabAccelerator to ordinary clients, and a portal shortcut is
// bound by the user, not held for a moment; there the caller says so instead.
//
// A binding outlives the process if the process dies, so the next start takes it away; on sway a
// launch from a binding left behind finds no running instance and takes it away at once.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::platform {

// Holds Escape alone: on sway bound to `command` (a press arrives as that launch), through
// KGlobalAccel with `pressed` called on the UI thread. Refused where neither is offered, and
// where Escape is the user's already (a binding of theirs in sway's default mode, which ours
// would overwrite for good; a global shortcut of theirs in KDE). UI thread.
std::expected<void, std::string> hold_desktop_escape(const std::string& command, std::function<void()> pressed);
// Takes our binding away again; nothing when none is held. UI thread.
void release_desktop_escape();
// At start, and from a launch that found no app: a binding a run that died left behind goes
// (only where the user has none of theirs).
void release_escape_left_behind();

namespace sway {

std::expected<void, std::string> hold_escape(const std::string& command);
void release_escape();
void release_escape_left_behind();

// One i3-ipc message: the magic, the payload's length and the type, both in host order.
std::string ipc_message(std::uint32_t type, std::string_view payload);
// Whether the configuration text binds Escape alone outside every `mode` block (the default
// mode), directly or as `bindsym --flags Escape`; bindings with modifiers do not count.
bool config_binds_escape(std::string_view config);
// The command sway runs on Escape: `exe --answer-no` with the runtime folder the instance socket
// lives in. sway hands it to sh -c, so a path with anything but plain characters is refused
// rather than quoted.
std::expected<std::string, std::string> answer_no_command(const std::filesystem::path& exe,
                                                          const std::filesystem::path& runtime_dir);

}  // namespace sway

namespace kde {

std::expected<void, std::string> hold_escape(std::function<void()> pressed);
void release_escape();
void release_escape_left_behind();

}  // namespace kde
}  // namespace corvane::platform
