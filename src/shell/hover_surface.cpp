// The hover watcher on a layer surface, and on a window that is only as large as its input
// region (GNOME under XWayland). No Wayland client can read the pointer outside its own
// surfaces, nor XWayland while the pointer is over a Wayland window, so the watcher's pointer is
// the one the island's input region reports (the reveal strip and the page's hit rectangle);
// the same poll step then decides hover, reveal and outside presses with the same timings as on
// X11. A press elsewhere on the screen is seen as the island losing the keyboard focus.
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/event_names.hpp"
#include "base/log.hpp"
#include "shell/hover/region.hpp"
#include "shell/island.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"

namespace corvane {

namespace {

// Far below and beside the island: a pointer that left the surface is nowhere near it.
constexpr double away = 1e9;

// How long a window that is as large as its input region keeps its whole frame after a file drag
// left it. Growing under a drag can make GNOME's XWayland take the drag away and give it back at
// once; shrinking at that leave would grow the window again at the next enter, over and over.
constexpr auto drag_hold = std::chrono::milliseconds(800);

struct surface_pointer {
  std::mutex lock;
  hover::pointer now{away, away, false, false};
  bool dragging = false;  // a file drag is over the island
  hover::clock::time_point drag_left{};
  // Where the pointer was at the last reveal, until it moves. XWayland keeps the last position it
  // knew, even after the pointer device went away: taken for a pointer resting on the strip, it
  // would open the island again each time it folds.
  std::optional<std::pair<double, double>> revealed_at;
  // Whether the pointer left the island's window since that reveal. XWayland follows a pointer
  // that enters an X window with a motion to where it entered, even when that is the very pixel
  // it left from (the top edge's middle, where a hand comes back to): such a motion is a pointer
  // that moved. A pointer device that went away sends no leave, nor anything else.
  bool left_since_reveal = false;
  // The region and keyboard flag last sent to the window; none: send it at the next poll.
  std::optional<std::pair<std::vector<framework::pixel_rect>, bool>> applied;

  // Whether the region must still take the drop; call with the lock held.
  bool takes_drop(bool fitted) const { return dragging || (fitted && hover::clock::now() - drag_left < drag_hold); }
};

// What the island's input region must be now; the drop zone is the island's top zone, as the
// X11 watcher lays its drop catcher. A window that is as large as its input region must also
// take in the folded island's handle.
std::vector<framework::pixel_rect> wanted_region(const framework::window& island, const hover::page_view& view,
                                                 bool dragging) {
  const auto [w, h] = island.size();
  const double s = island.scale_factor();
  const hover::geometry g{0, 0, double(w), double(h), s, hover::fallback_monitor_height(s)};
  const bool fitted = island.fits_input_region();
  const auto region = fitted ? hover::shown_region : hover::input_region;
  // A window that is as large as its input region and grows again under a drag (when the drop
  // card opens) can lose the drag on GNOME: it takes its whole frame at once instead.
  const double drop_zone = !dragging ? 0 : fitted ? double(h) : g.top_zone();
  std::vector<framework::pixel_rect> rects;
  for (const auto& r : region(double(w), s, view, drop_zone))
    rects.push_back({r.x, r.y, r.w, r.h});
  return rects;
}

// The region for the state of this moment. The drag's enter and leave set it at once on the UI
// thread, and the poll queues its changes there too: each reads the state when it runs, so a
// region the poll worked out just before a drag entered cannot land after the enter and shut the
// drag out from under a resting pointer.
void apply_region(const framework::window& island, surface_pointer& pointer, const SharedHoverState& hover_state) {
  bool dragging = false;
  {
    std::lock_guard hold(pointer.lock);
    dragging = pointer.takes_drop(island.fits_input_region());
  }
  // The folded island never needs the keyboard, whatever pill it shows.
  const auto view = hover_state.copy();
  (void)island.set_input_rects(wanted_region(island, view, dragging), !view.folded);
}

// The page's events, noting where a reveal found the pointer.
class noting_sink final : public event_sink {
 public:
  noting_sink(framework::app_handle app, std::shared_ptr<surface_pointer> pointer)
      : app_(std::move(app)), pointer_(std::move(pointer)) {}
  bool emit(std::string name, event_payload payload) override {
    if (name == event_names::reveal) {
      std::lock_guard hold(pointer_->lock);
      pointer_->revealed_at = std::pair(pointer_->now.x, pointer_->now.y);
      pointer_->left_since_reveal = false;
    }
    return app_.emit(std::move(name), std::move(payload));
  }

 private:
  framework::app_handle app_;
  std::shared_ptr<surface_pointer> pointer_;
};

class surface_hover_io final : public hover::hover_io {
 public:
  surface_hover_io(framework::window window, std::shared_ptr<surface_pointer> pointer,
                   std::shared_ptr<SharedHoverState> hover_state)
      : window_(std::move(window)), pointer_(std::move(pointer)), hover_state_(std::move(hover_state)) {}

  std::optional<hover::geometry> read_geometry() override {
    const auto [w, h] = window_.size();
    if (w <= 0 || h <= 0) return std::nullopt;
    const double s = window_.scale_factor();
    return hover::geometry{0, 0, double(w), double(h), s, hover::fallback_monitor_height(s)};
  }

  std::optional<hover::pointer> read_pointer() override {
    const bool shown = hover_state_->copy().shown;
    std::lock_guard hold(pointer_->lock);
    auto p = pointer_->now;
    pointer_->now.pressed_since_last = false;
    // Under XWayland a folded island opens again only for a pointer that moved since it last
    // did; an open one hears where the pointer is, so it stays open under a pointer at rest.
    if (!shown && window_.fits_input_region() && pointer_->revealed_at == std::pair(p.x, p.y)) p.x = p.y = away;
    return p;
  }

  // Drops land on the surface through GTK itself; the input region does the rest.
  bool file_drag_visible() override { return false; }
  bool catches_mouse() override { return false; }
  void set_catches_mouse(bool) override {}
  void show_catcher(hover::catcher_rect) override {}
  void hide_catcher() override {}

  void sleep_for(hover::milliseconds d) override { std::this_thread::sleep_for(d); }
  hover::clock::time_point now() override { return hover::clock::now(); }

 private:
  framework::window window_;
  std::shared_ptr<surface_pointer> pointer_;
  std::shared_ptr<SharedHoverState> hover_state_;
};

void follow_pointer(const framework::app_handle& app, const framework::window& island,
                    const std::shared_ptr<surface_pointer>& pointer, const std::shared_ptr<SharedHoverState>& hover_state) {
  island.on_pointer([app, island, pointer, hover_state](const framework::pointer_event& e) {
    using kind = framework::pointer_event::kind;
    if (e.what == kind::focus_lost) {
      if (hover_state->copy().shown) emit_event(app, event_names::outside, nullptr);
      return;
    }
    // What a press opens is for the page to say: the keyboard it brings waits for that, or for
    // the pointer going.
    if (e.what == kind::leave) {
      const bool owed = hover_state->update([](hover::page_view& s) {
        s.pointed = false;
        return std::exchange(s.keyboard_owed, false) && !hover::keeps_keyboard(s);
      });
      if (owed) release_island_keyboard(app, island);
    } else if (e.what == kind::enter || e.what == kind::motion || e.what == kind::press) {
      hover_state->update([](hover::page_view& s) { s.pointed = s.folded; });
    }
    if (e.what == kind::drag_enter || e.what == kind::drag_leave) {
      const bool on = e.what == kind::drag_enter;
      {
        std::lock_guard hold(pointer->lock);
        if (pointer->dragging == on) return;
        pointer->dragging = on;
        if (!on) pointer->drag_left = hover::clock::now();
      }
      // Widened at once: the drag must not fall through before the next poll. A fitted window is
      // narrowed by the poll once its hold is over.
      if (on || !island.fits_input_region()) apply_region(island, *pointer, *hover_state);
      if (on) log_fixed("reveal: file drag");
      emit_event(app, event_names::filedrag, on);
      return;
    }
    std::lock_guard hold(pointer->lock);
    auto& p = pointer->now;
    if (e.what == kind::leave) {
      p = {away, away, false, p.pressed_since_last};
      pointer->left_since_reveal = true;
      return;
    }
    p.x = e.x;
    p.y = e.y;
    if (pointer->revealed_at != std::pair(e.x, e.y) || (e.what == kind::motion && pointer->left_since_reveal))
      pointer->revealed_at.reset();
    if (e.what == kind::press) p.down = p.pressed_since_last = true;
    if (e.what == kind::release) p.down = false;
  });
}

}  // namespace

std::expected<void, std::string> start_surface_hover_watcher(const framework::app_handle& app, const framework::window& island) {
  auto hover_state = app.state<SharedHoverState>();
  if (!hover_state) return std::unexpected(std::string("마우스를 지켜보지 못해요: the hover state is not managed"));
  auto pointer = std::make_shared<surface_pointer>();
  follow_pointer(app, island, pointer, hover_state);
  // At once when asked (a launch that opens the island), and again at the next poll, which may
  // have worked out its region before the page's latest change.
  if (auto region = app.state<SurfaceRegion>())
    region->set([island, pointer, hover_state] {
      {
        std::lock_guard hold(pointer->lock);
        pointer->applied.reset();
      }
      apply_region(island, *pointer, *hover_state);
    });
  std::thread([app, island, hover_state, pointer] {
    surface_hover_io io(island, pointer, hover_state);
    noting_sink sink(app, pointer);
    hover::watch_hover(
        io, sink,
        [&]() -> std::optional<hover::page_view> {
          auto view = hover_state->copy();
          bool send = false;
          if (island.size().first > 0) {
            std::lock_guard hold(pointer->lock);
            auto wanted = std::pair(wanted_region(island, view, pointer->takes_drop(island.fits_input_region())),
                                    view.folded);
            // The region follows what the page shows; it is sent only when it changes.
            send = wanted != pointer->applied;
            if (send) pointer->applied = std::move(wanted);
          }
          if (send) app.run_on_ui([island, pointer, hover_state] { apply_region(island, *pointer, *hover_state); });
          return view;
        },
        [] { return true; });
  }).detach();
  return {};
}

}  // namespace corvane
