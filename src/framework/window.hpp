#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::framework {

namespace detail {
struct window_core;
}

// Screen rectangles in physical pixels (what X11 and the pointer use).
struct pixel_rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const pixel_rect&) const = default;
};

// The pointer over a window and the window's loss of the keyboard focus, as the window system
// reports them to the window itself (on Wayland the only way to learn where the pointer is).
// x and y are physical pixels of the client area.
struct pointer_event {
  // drag_enter and drag_leave: a drag of files came over the window, and went or was dropped.
  enum class kind { enter, motion, leave, press, release, focus_lost, drag_enter, drag_leave };
  kind what = kind::motion;
  double x = 0, y = 0;
};

struct monitor_info {
  pixel_rect geometry;  // physical pixels
  double scale_factor = 1.0;
};

// A web-view window the framework created. Cheap to copy; a copy refers to the same window.
// Every operation runs on the UI thread: called from another thread it is carried there and
// the caller waits for its result, so never call one while holding a lock the UI thread takes.
// label and scale_factor are the exceptions: any thread reads them at once.
class window {
 public:
  explicit window(std::shared_ptr<detail::window_core> core) : core_(std::move(core)) {}

  const std::string& label() const;

  // The primary monitor, or the first one when the X server names none; nothing with no monitor.
  std::expected<std::optional<monitor_info>, std::string> primary_monitor() const;
  // The monitor that holds most of the window; nothing before the window system placed it.
  std::expected<std::optional<monitor_info>, std::string> current_monitor() const;
  // Physical pixels per CSS pixel now; the UI thread updates it whenever the desktop changes
  // the window's scale.
  double scale_factor() const;

  // Outer top-left corner in physical pixels of the screen.
  std::expected<void, std::string> set_position(int x, int y) const;
  // The client area on screen, physical pixels.
  std::expected<pixel_rect, std::string> inner_rect() const;

  std::expected<void, std::string> show() const;
  // Raises the window and gives it the keyboard focus through the window system.
  std::expected<void, std::string> focus() const;
  // The same for a launch the desktop started with an xdg-activation token (Wayland) or a
  // startup-notification id (X11), either possibly empty: the token lets the compositor hand
  // the keyboard over at once, and the launch's startup notification ends.
  std::expected<void, std::string> focus_for_launch(std::string activation_token, std::string startup_id) const;
  // The native window that had the keyboard when this one last took it (a plain X11 window, which
  // gives it back there when it lets go); 0 when none, unknown, or already given back.
  std::uint64_t keyboard_taken_from() const;
  // Whether a press on a plain X11 window asks the window manager for the keyboard (true while
  // what it shows takes typing); false, the window takes no focus for a click either, until it
  // asks for the keyboard (focus). A layer surface and a window fitted to its input region ask
  // on a press whenever they can take the keyboard at all.
  std::expected<void, std::string> set_press_takes_keyboard(bool takes) const;
  // The window the keyboard goes back to when a plain X11 window lets go of it, where it knows
  // none of its own: a window manager can give it the keyboard for a click without being asked.
  std::expected<void, std::string> keyboard_back_to(std::uint64_t native) const;
  // Ends a launch's startup notification (X11) without taking the keyboard: the launch has been
  // answered otherwise.
  std::expected<void, std::string> end_launch_feedback(std::string startup_id) const;

  // true: the mouse passes through the whole window; false: the whole window catches it.
  std::expected<void, std::string> set_ignore_cursor_events(bool ignore) const;
  // Only the rectangle (client-area physical pixels) catches the mouse; an empty one none.
  std::expected<void, std::string> set_input_rect(const pixel_rect& rect) const;
  // Only these rectangles catch the mouse; none catches nothing. takes_keyboard false: what the
  // window shows now never needs the keyboard (the folded island), so where the desktop draws a
  // bar over every window it can give the keyboard (GNOME Shell's), the window lies over the bar
  // whatever its size.
  std::expected<void, std::string> set_input_rects(std::vector<pixel_rect> rects, bool takes_keyboard = true) const;

  // A layer surface, or a window that fits its input region, gives up the keyboard focus (the
  // compositor hands it back to the window that had it); other windows keep theirs.
  std::expected<void, std::string> release_keyboard() const;
  // The same, then waits until the compositor has taken the keyboard from the window, for at
  // most `deadline`: false when the window still has it then. Never call it on the UI thread.
  bool hand_back_keyboard(std::chrono::milliseconds deadline) const;
  // Draws the page or leaves the window empty (see-through where the window is transparent),
  // and waits up to a second until the window system has the new picture. Never call it on
  // the UI thread.
  std::expected<void, std::string> set_page_drawn(bool drawn) const;
  // Whether the window is a layer surface of the compositor (placed by it, never moved by us).
  bool is_layer_surface() const;
  // Whether the window is only as large as the part that catches the mouse (a desktop that
  // ignores the X input shape): the page keeps its full size and the window shows its part of
  // it, so the pointer events of the page are the only way to learn where the pointer is.
  bool fits_input_region() const;
  // The window's client size in physical pixels, from any thread at once.
  std::pair<int, int> size() const;
  // Calls fn on the UI thread for every pointer event over the window and every loss of the
  // keyboard focus, for the life of the window.
  void on_pointer(std::function<void(const pointer_event&)> fn) const;

  // The X11 window id of the top-level window.
  std::expected<unsigned long, std::string> native_handle() const;

  detail::window_core& core() const { return *core_; }

 private:
  std::shared_ptr<detail::window_core> core_;
};

}  // namespace corvane::framework
