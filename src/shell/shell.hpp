#pragma once
// What start-up installs in the framework for the desktop shell.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "framework/builder.hpp"

namespace corvane {

// The setup hook: runs once on the UI thread after the island window exists.
std::expected<void, std::string> setup_app(const framework::app_handle& app);

// The page's whole command table, composed from each area's own rows: what start-up installs.
framework::command_table page_commands();
// The shell's own rows (commands.cpp).
std::vector<framework::command_row> shell_commands();

// Single-instance callback: a second launch asks the page to toggle the island; one that opens
// it hands the island the keyboard first, with what the desktop gave the launch to allow that.
void on_second_instance(const framework::app_handle& app, platform::handover launch);
// UI thread: hands the island the keyboard for a toggle that opens it (with what the desktop
// gave a launch to allow that).
void take_island_keyboard(const framework::app_handle& app, const framework::window& island,
                          const platform::handover& launch = {});
// UI thread: the page answered toggle n with what it shows now; the keyboard follows the answer
// where the toggle was judged otherwise (released: the caller has just let it go already).
void toggle_answered(const framework::app_handle& app, std::uint64_t n, bool shown, bool folded, bool released);
// UI thread: while the folded island shows a question waiting for the user's yes or no, Escape is
// caught wherever the keyboard is and answers it; every other key stays where it was going.
// On X11 a grab of the key; on sway a run-time binding to `corvane --answer-no`; elsewhere the
// page hears that Escape is not held (corvane://escape_held false) and says how to answer.
void hold_escape_for_question(const framework::app_handle& app, bool on);
// The global-shortcut handler's part: whether keys were our Escape (answered when held).
bool escape_pressed(const framework::app_handle& app, const framework::shortcut& keys, bool pressed);
// A second launch with --answer-no: the desktop's Escape binding was pressed.
void escape_launched(const framework::app_handle& app);
// Setup: a binding of Escape a run that died left behind goes, and ours goes with the app.
void clean_up_escape(const framework::app_handle& app);
// Global-shortcut handler: a press of our toggle shortcut gives the island the mouse and the
// keyboard and asks the page to toggle.
void on_toggle_shortcut(const framework::app_handle& app, const framework::shortcut& keys, bool pressed);
// On Wayland, asks the desktop's GlobalShortcuts portal for the toggle shortcut, described in
// the page's language; only the first call asks. Any thread.
void bind_toggle_through_portal(const framework::app_handle& app);
// UI thread: the island lets go of the keyboard (see framework::window::release_keyboard), and a
// toggle judged before then and answered open takes it again.
void release_island_keyboard(const framework::app_handle& app, const framework::window& island);
// Window-event listener: the keyboard that reaches the island while what the page shows needs
// none (hover::keeps_keyboard) goes back, unless an opening the page has not heard of is under way.
void keep_keyboard_off_fold(const framework::window& window, const framework::window_event& event);
// Window-event listener: logs the window's own file drags.
void log_window_drag_drop(const framework::window& window, const framework::window_event& event);
// Window-event listener: logs when the island gains and loses the keyboard, with the monotonic
// clock in milliseconds, as island_keyboard_line words it.
void log_island_keyboard(const framework::window& window, const framework::window_event& event);
std::string island_keyboard_line(bool gained, double at_ms);

// Starts the hover watcher thread (setup's last step; exposed for the window tests). Without
// it nothing would ever let the island catch the mouse, so a watcher that cannot start (no
// pointer probe) is an error that ends start-up.
std::expected<void, std::string> start_hover_watcher(const framework::app_handle& app);
// The same watcher on a layer surface, fed by the pointer events of the island's input region.
std::expected<void, std::string> start_surface_hover_watcher(const framework::app_handle& app,
                                                             const framework::window& island);

}  // namespace corvane
