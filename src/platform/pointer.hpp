#pragma once
// Watching the pointer without the UI thread: a probe owns its own connection to the display
// server, so a busy or blocked UI thread never delays the hover watcher and the watcher never
// waits for it. One probe is used by one thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace corvane::platform {

struct pointer_reading {
  std::int32_t x = 0, y = 0;              // physical screen pixels
  bool left_down = false;
  bool left_pressed_since_last = false;  // went down at any moment since the previous read
};

struct window_box {
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // physical screen pixels
  std::optional<std::int32_t> monitor_height;       // of the monitor under the window's centre
};

class pointer_probe {
 public:
  virtual ~pointer_probe() = default;
  // Nothing when the pointer is on another screen or the display went away.
  virtual std::optional<pointer_reading> read() = 0;
  // Whether a drag and drop of files is under way: another program owns the drag selection,
  // took it while the current press lasted, and offers file addresses.
  virtual bool file_drag_in_progress() = 0;
  // Where a top-level window (by its native id) is on the screen; nothing once it is gone.
  virtual std::optional<window_box> window_geometry(std::uint64_t native) = 0;
  // The window that has the keyboard focus by the window manager's account, when it says.
  virtual std::optional<std::uint64_t> active_window() = 0;

  // From now until ignore_moves(), the display wakes wait() at every pointer move (a hand's,
  // not a program's warp), button press and change of the active window. False where it cannot
  // tell of moves; wait() then only waits.
  virtual bool hear_moves() = 0;
  virtual void ignore_moves() = 0;
  // Returns once the display told of something, `also` (a descriptor; -1 for none) is readable
  // or `longest` has passed. What the display told is taken by the next read().
  virtual void wait(std::chrono::milliseconds longest, int also) = 0;
};

// Opens a probe on the default display; nothing when the display cannot be opened. The
// failure is the reason, for the log.
struct probe_result {
  std::unique_ptr<pointer_probe> probe;
  const char* error = nullptr;
};
probe_result open_pointer_probe();

}  // namespace corvane::platform
