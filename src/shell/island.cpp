#include "shell/island.hpp"

#include <mutex>

namespace corvane {

std::atomic<bool> island_idle{false};

namespace {
std::atomic<bool> catches{false};
// Kept for the life of the process and never destroyed: tearing a toolkit window down after the
// event loop has ended would outlive the display it belongs to.
platform::drop_catcher* catcher = nullptr;
std::once_flag catcher_once;
}  // namespace

std::optional<framework::window> island_window(const framework::app_handle& app) {
  return app.get_window(island_label);
}

bool island_catches_mouse() { return catches.load(std::memory_order_acquire); }

void set_island_catches_mouse(const framework::app_handle& app, bool on) {
  catches.store(on, std::memory_order_release);
  app.run_on_ui([app, on] {
    // The later of two queued changes wins; only the last asked state is applied.
    if (catches.load(std::memory_order_acquire) != on) return;
    if (auto w = island_window(app)) (void)w->set_ignore_cursor_events(!on);
  });
}

void set_island_catches_mouse_now(const framework::window& island, bool on) {
  // A layer surface's input region follows what the page shows (the surface hover watcher), and
  // so does the size of a window that fits its input region.
  if (on && (island.is_layer_surface() || island.fits_input_region())) return;
  catches.store(on, std::memory_order_release);
  (void)island.set_ignore_cursor_events(!on);
}

platform::drop_catcher* drop_catcher_slot() { return catcher; }

void fill_drop_catcher_slot(std::unique_ptr<platform::drop_catcher> c) {
  std::call_once(catcher_once, [&] { catcher = c.release(); });
}

}  // namespace corvane
