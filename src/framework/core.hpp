#pragma once
// The framework's inside: GTK, WebKit and the runtime. Only the framework's own sources and its
// tests include this header.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "config/app_context.hpp"
#include "config/unpacked_files.hpp"
#include "framework/blocking_pool.hpp"
#include "framework/builder.hpp"
#include "platform/single_instance.hpp"

namespace corvane::framework::detail {

// The app's own origin. Pages from anywhere else get no bridge and are never navigated to.
inline constexpr const char* app_scheme = "corvane";
inline constexpr const char* app_origin = "corvane://app";
// The names the page shim and the native side share.
inline constexpr const char* message_handler = "corvane";
inline constexpr const char* page_receiver = "__CORVANE_IN__";
inline constexpr const char* focus_event = "corvane-framework://focus";
inline constexpr const char* drag_event = "corvane-framework://drag-drop";

bool is_app_uri(const char* uri);

struct app_core;

struct window_core {
  std::weak_ptr<app_core> app;
  std::string label;
  // Handed to the bridge's script, which only the top frame runs: a message without it came from
  // another frame of the page, which gets the same message channel.
  std::string page_key;
  std::string page_path;            // the file the top frame shows; it never shows another
  GtkWidget* widget = nullptr;      // the GtkWindow
  WebKitWebView* view = nullptr;
  // The widget's scale factor, kept current by the UI thread so any thread can read it.
  std::atomic<int> scale{1};
  // The client size in logical pixels (the whole frame's where the window shows part of it), kept
  // current the same way.
  std::atomic<int> width{0}, height{0};
  bool layer_surface = false;       // placed by the compositor as an overlay layer
  // A window that is only as large as the part of it that catches the mouse (see hold_view):
  // the layout that shows that part of the view, the whole frame the page is laid out for (its
  // top-left on the screen and its size) and the part shown, all in logical pixels.
  GtkWidget* clip = nullptr;
  GdkRectangle frame{0, 0, 0, 0};
  GdkRectangle shown{0, 0, 0, 0};
  bool keyboard_released = false;   // the next focus loss is the layer surface letting go
  // The X window that had the keyboard when this plain X11 window asked for it, to give it back.
  unsigned long keyboard_from = 0;
  // Without a window manager, the X focus this window took instead (0: PointerRoot, keys going
  // to the window under the pointer, as an X server without one starts), to set it back.
  unsigned long x_focus_from = 0;
  bool x_focus_set = false;         // it set the X focus itself since it last let go
  // Whether a press on this plain X11 window asks the window manager for the keyboard (what it
  // shows takes typing), as the island's dock gets none from a click; on a layer surface with
  // keyboard on demand, whether a press takes it.
  bool press_takes_keyboard = false;
  // Where the desktop draws a bar over every managed window along the screen's top edge (GNOME
  // Shell's top bar): its height (0: none), whether the window lies over it now as an unmanaged
  // window (while it shows no more than fits in the bar, or takes no keyboard), the focus asked
  // for meanwhile, which it takes once managed again, and the see-through strip over the bar
  // above the open island.
  int bar = 0;
  bool over_bar = false;
  bool takes_keyboard = true;       // false while what it shows never needs the keyboard
  bool focus_wanted = false;
  // A focus asked of the window manager for this opening that has not come yet: a new mapping
  // (the window put in its place again) drops it, so it is asked for again after that one.
  bool focus_asked = false;
  bool awaiting_map = false;        // mapped again as a managed window, the map not yet come back
  // The number of our first X request of that mapping, and the number the X server had reached
  // when it sent the window's last map.
  unsigned long map_request = 0;
  unsigned long last_map = 0;
  // Whether the keyboard is the window's: the X focus is in it, and the window manager names it
  // the active window (_NET_ACTIVE_WINDOW on the root); and what its listeners last heard.
  bool x_focus = false;
  bool wm_active = false;
  bool keyboard_told = false;
  GtkWidget* bar_strip = nullptr;
  // A window manager that places a window only where it is when mapped (weston's) leaves it
  // elsewhere than asked: the place last asked for, the one mapped again for and how often,
  // whether it was drawn again since the last new mapping, and the check that waits for the
  // window manager's answer.
  GdkPoint wanted{0, 0};
  GdkPoint remapped_for{-1, -1};
  int remaps = 0;
  bool drawn_again = false;
  guint placement_check = 0;
  bool keyboard_lent = false;       // let go as the pointer left the open island; taken back on its return
  gint64 keyboard_asked_at = 0;     // when the layer surface last asked the compositor for the keyboard
  // The input region last asked for (none: the whole window), for a surface mapped anew.
  std::optional<std::vector<pixel_rect>> input;
  std::vector<std::function<void(const pointer_event&)>> pointer_watchers;
  bool page_ready = false;          // the shim can take events
  bool page_spoke = false;          // the page has sent its first message
  // Until the page loaded now has sent a message, its listeners are not all there yet: events
  // wait here, in order, and go to it the moment it speaks. The oldest go first past the bound.
  bool page_listening = false;
  std::deque<nlohmann::ordered_json> held_events;
  std::size_t dropped_events = 0;
  guint pending_show = 0;           // a show waiting for that message, and its deadline
  bool allow_foreign_load = false;  // tests load a page of another origin once
  // The file drag over the page, as far as GTK told us.
  bool dragging = false;
  gint64 resized_at = 0;            // when a window that fits its part last changed size (monotonic µs)
  gint64 drag_came_at = 0;          // when the file drag over the page came (monotonic µs)
  bool pointer_in = false;          // the plain pointer (no drag) last entered the view and has not left
  std::vector<std::string> drag_paths;
  guint pending_leave = 0;
  // The drag last over the page, until it is dropped or has left (only compared, never used: it
  // may be gone).
  const GdkDragContext* drag_over = nullptr;
};

struct app_core : std::enable_shared_from_this<app_core> {
  explicit app_core(AppContext built)
      : context(std::move(built)), page_files(std::make_shared<unpacked_files>(context.assets)) {}
  AppContext context;
  // Unpacked on the blocking pool while the web process starts; served from the UI thread.
  std::shared_ptr<unpacked_files> page_files;
  builder::plugins plugins;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  std::vector<window_event_fn> window_listeners;
  command_table commands;
  setup_fn setup;

  std::unique_ptr<platform::instance_lock> instance;
  bool handed_over = false;

  // The runtime and the blocking pool.
  asio::io_context io{4};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> io_work;
  std::vector<std::thread> io_threads;
  std::unique_ptr<blocking_pool> blocking;

  // The UI thread.
  std::thread::id ui_thread;
  GMainLoop* loop = nullptr;
  std::atomic<int> exit_status{0};
  std::atomic<bool> closing{false};
  WebKitWebContext* web_context = nullptr;
  std::map<std::string, std::shared_ptr<window_core>, std::less<>> windows;
  std::vector<shortcut> shortcuts;

  // Run once the loop has ended; closing is set under the lock, so none is added too late.
  std::mutex exit_hooks_lock;
  std::vector<std::function<void()>> exit_hooks;

  // Events for the page: one FIFO, drained on the UI thread.
  std::mutex events_lock;
  std::vector<std::pair<std::string, event_payload>> events;
  bool drain_scheduled = false;

  // Messages refused because the page was not the app's own (read by tests).
  std::atomic<int> refused_messages{0};
  // Navigations away from the app's origin that were refused (read by tests).
  std::atomic<int> refused_navigations{0};

  ~app_core();
};

// webview.cpp
// Settings WebKit reads only from the environment of the web process it starts: call before
// GTK starts any thread.
void choose_web_rendering();
std::expected<void, std::string> init_web_context(app_core& app);
std::shared_ptr<window_core> create_window(app_core& app, const WindowSettings& settings);
// Hands the JSON text of a message to the page shim's receiver, as the one string argument of a
// call whose script never changes.
void deliver_to_page(window_core& window, const std::string& message_text);
void show_when_page_speaks(window_core& window);

// window_hints.cpp: the settings GTK has no call for (Motif functions, the compositor's shadow),
// written on the realized window.
void apply_window_manager_hints(GtkWidget* window, const WindowSettings& settings);

// wayland/layer_surface.cpp: an always-on-top window without a task-list entry becomes an
// overlay layer surface when the session offers them; call before the window is realized.
void prepare_overlay_surface(window_core& window, const WindowSettings& settings);
// Hands a layer surface the keyboard focus (it takes none by itself).
void focus_layer_surface(window_core& window);
// A layer surface lets go of the keyboard; its focus loss is not reported as lost.
void release_layer_keyboard(window_core& window);
// window.cpp: sends the input region last asked for again. GDK makes a Wayland window a new
// surface each time it is mapped, and a new surface catches the mouse everywhere.
void restore_input_region(window_core& window);
// Whether a focus loss of a layer surface is the compositor setting up a newly plugged keyboard
// rather than the user going elsewhere; the surface then takes the keyboard back.
bool layer_keyboard_reseated(window_core& window);
// Shows or hides the page and calls painted once the window's
// next picture has gone to the window system.
void draw_page(window_core& window, bool drawn, std::function<void()> painted);
// Calls the window's pointer watchers with one event.
void tell_pointer(window_core& window, const pointer_event& event);
// Feeds the pointer watchers of a layer surface or a window that fits its input region; call
// once, before the window is realized.
void watch_pointer_events(window_core& window);

// fitted_window.cpp: on a desktop that ignores the X input shape, an always-on-top window
// without a task-list entry holds its view in a layout, and fits the window to its input region.
// Returns the widget to add to the window (the view itself elsewhere).
bool fits_input_region(const WindowSettings& settings);
GtkWidget* hold_view(window_core& window, const WindowSettings& settings);
// Shrinks or grows the window (w.clip set) to the bounding box of rects (physical pixels of the
// frame) widened up to the frame's top edge, and moves it so the frame stays put; returns the
// part shown, physical pixels.
pixel_rect fit_window(window_core& window, const std::vector<pixel_rect>& rects);
// Places the frame's top-left corner (logical pixels of the screen); where the desktop draws a
// bar along that edge, the open island hangs from the bar's lower edge.
void place_frame(window_core& window, int x, int y);
// A press on a plain X11 window asks for the keyboard while press_takes_keyboard says so.
void watch_presses_for_keyboard(window_core& window);
// Gives the keyboard focus back to the window the user worked in, when the window has it.
void release_fitted_keyboard(window_core& window);
// Asks for the keyboard focus with the given time; a window over the bar takes it once managed
// and shown.
void focus_fitted(window_core& window, guint32 time);
// The X focus came to the window or left it: its listeners hear that it holds the keyboard only
// once the window manager has made it the active window too.
void fitted_focus_changed(window_core& window, bool in);
// Asks the window manager to make the X window `xid` active for the user (from: a GDK window on
// the same display).
void activate_x11_window(GdkWindow* from, unsigned long xid, guint32 time);
// The window the window manager last made active (its _NET_ACTIVE_WINDOW), none when it names none.
unsigned long active_x11_window(GdkWindow* any);

// shortcuts.cpp: the press of a shortcut holds the server's keyboard until its handler has moved
// the focus. A window manager was asked to move it; a window of ours gained or lost it.
void keyboard_move_asked();
void keyboard_moved();
// Runs keybinder's set-up between the keymap watchers that keep its grabs whole when it takes
// them again.
void watch_keymap_around_keybinder(const std::function<void()>& init_keybinder);

// caret_rest.cpp: the caret of the window's focused field stops blinking after the desktop's
// gtk-cursor-blink-timeout without a key or click, and blinks again from the next one.
void rest_caret_when_idle(window_core& window);

// bridge.cpp
// Whether the message came from the app's own page, its top frame: only then is it dispatched.
bool on_page_message(window_core& window, const std::string& text);
// The JSON text of a message for the page shim, valid UTF-8 (broken sequences replaced), which
// the shim only ever parses.
std::string page_call(const nlohmann::ordered_json& message);
void drain_events(app_core& app);
// The page loaded now has spoken: the events held for it go to it, in order.
void release_held_events(window_core& window);
void emit_window_event(window_core& window, const window_event& event);

}  // namespace corvane::framework::detail
