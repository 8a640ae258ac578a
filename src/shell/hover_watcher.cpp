// The hover watcher's link to the desktop: the pointer and the island's geometry come from a
// probe with its own display connection; every window change is queued to the UI thread.
#include <thread>

#include "shell/hover/hover.hpp"
#include "shell/island.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"
#include "platform/pointer.hpp"

namespace corvane {

namespace {

class island_hover_io final : public hover::hover_io {
 public:
  island_hover_io(framework::app_handle app, std::unique_ptr<platform::pointer_probe> probe,
                  framework::window window, std::uint64_t island, std::shared_ptr<SharedHoverState> page)
      : app_(std::move(app)), probe_(std::move(probe)), window_(std::move(window)), island_(island),
        page_(std::move(page)) {}

  std::optional<hover::geometry> read_geometry() override {
    if (island_ == 0) return std::nullopt;
    auto box = probe_->window_geometry(island_);
    if (!box) return std::nullopt;
    // Read with the geometry, as the desktop may have changed it since the last reading; the
    // window answers from any thread without waiting for the UI thread.
    const double scale = window_.scale_factor();
    const double m = box->monitor_height ? *box->monitor_height : hover::fallback_monitor_height(scale);
    return hover::geometry{double(box->x), double(box->y), double(box->width), double(box->height), scale, m};
  }

  std::optional<hover::pointer> read_pointer() override {
    auto r = probe_->read();
    if (!r) return std::nullopt;
    return hover::pointer{double(r->x), double(r->y), r->left_down, r->left_pressed_since_last};
  }

  bool file_drag_visible() override { return probe_->file_drag_in_progress(); }

  void note_foreground() override {
    if (auto w = probe_->active_window(); w && *w != island_) last_foreground_window.store(*w);
  }

  bool catches_mouse() override { return island_catches_mouse(); }
  void set_catches_mouse(bool on) override {
    if (island_ != 0) set_island_catches_mouse(app_, on);
  }

  void show_catcher(hover::catcher_rect r) override {
    app_.run_on_ui([r] {
      if (auto* c = drop_catcher_slot()) c->show(r.x, r.y, r.w, r.h);
    });
  }
  void hide_catcher() override {
    app_.run_on_ui([] {
      if (auto* c = drop_catcher_slot()) c->hide();
    });
  }

  void sleep_for(hover::milliseconds d) override {
    if (hearing_) probe_->ignore_moves();
    hearing_ = false;
    std::this_thread::sleep_for(d);
  }

  // A pointer at rest was polled 12 times a second on the open island, most of what the app
  // used while nothing happened; resting, it is heard rather than polled. The first rest only
  // starts listening and polls as before: a move between the last reading and the listening is
  // seen by the next reading, any later one by the display.
  void rest(hover::milliseconds interval) override {
    if (!hearing_) {
      hearing_ = probe_->hear_moves();
      std::this_thread::sleep_for(interval);
      return;
    }
    probe_->wait(hover::rest_wait, page_->change_fd());
    page_->drain();
  }

  hover::clock::time_point now() override { return hover::clock::now(); }

 private:
  framework::app_handle app_;
  std::unique_ptr<platform::pointer_probe> probe_;
  framework::window window_;
  std::uint64_t island_;
  std::shared_ptr<SharedHoverState> page_;
  bool hearing_ = false;
};

}  // namespace

std::expected<void, std::string> start_hover_watcher(const framework::app_handle& app) {
  auto hover_state = app.state<SharedHoverState>();
  if (!hover_state) return std::unexpected(std::string("마우스를 지켜보지 못해요: the hover state is not managed"));
  // Where the island is as large as its input region, the pointer is known only while it is over
  // it, as on a layer surface.
  if (auto island = island_window(app); island && (island->is_layer_surface() || island->fits_input_region()))
    return start_surface_hover_watcher(app, *island);
  // The probe is opened here, on the UI thread, so it joins the display's error handling
  // before the watcher thread uses it.
  auto opened = platform::open_pointer_probe();
  if (!opened.probe) return std::unexpected(std::string("마우스를 지켜보지 못해요: ") + opened.error);
  std::thread([app, hover_state, probe = std::move(opened.probe)]() mutable {
    std::optional<framework::window> island;
    while (!(island = island_window(app))) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Taken once: without a handle the watcher still reports, but never changes click-through.
    std::uint64_t xid = 0;
    if (auto h = island->native_handle()) xid = *h;
    island_hover_io io(app, std::move(probe), *island, xid, hover_state);
    framework::app_handle sink = app;
    hover::watch_hover(
        io, sink,
        [&hover_state]() -> std::optional<hover::page_view> { return hover_state->copy(); },
        [] { return true; });
  }).detach();
  return {};
}

}  // namespace corvane
