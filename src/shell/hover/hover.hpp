#pragma once
// The hover, reveal and drag watcher: one plain thread that polls the pointer for the life of the
// process, keeps the island click-through wherever the page shows nothing, and tells the page
// about hover, the reveal gesture, outside presses and file drags coming up to the island.
//
// The decision of one poll is the pure function poll_step, so every rule is testable with an
// injected clock and pointer; watch_hover is the thin loop around it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/event_sink.hpp"

namespace corvane::hover {

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The page's hit rectangle in CSS pixels of the island, from the window's top-left corner.
struct css_rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const css_rect&) const = default;
};

// What the page last reported through set_shown and set_hit_rect, and how often the toggle
// shortcut or a second launch has opened the island.
struct page_view {
  bool shown = false;
  std::optional<css_rect> rect;
  // Folded (a pill may still show): the island needs no keyboard.
  bool folded = false;
  // A field of a folded card takes what is typed (a reply to an answer card).
  bool typing = false;
  // The pointer is on the folded island, and the keyboard came meanwhile, the page not having
  // reported since: KWin gives it for any press on a layer surface, and tells the island before
  // the press itself.
  bool pointed = false;
  bool keyboard_owed = false;
  std::uint64_t openings = 0;
  bool operator==(const page_view&) const = default;
};

// Whether the island may hold the keyboard with what the page shows: open, or with a folded
// card's field being typed into. Otherwise every key it would get goes back to where it came
// from, so nothing typed while it is folded waits in it for a later question.
inline bool keeps_keyboard(const page_view& view) { return !view.folded || view.typing; }

// The island window in physical pixels: outer position and size, scale factor (physical pixels
// per CSS pixel) and the height of the monitor it is on.
struct geometry {
  double wx = 0, wy = 0, ww = 0, wh = 0, s = 1, monitor_h = 0;
  double centre() const { return wx + 0.5 * ww; }
  double top_zone() const;  // F = min(0.2 × monitor height, window height)
};

// Height used when the island's monitor cannot be read.
double fallback_monitor_height(double scale);

// One pointer reading in physical screen pixels; pressed_since_last is true when the left
// button went down at any moment since the previous reading (a press and release between two
// polls included).
struct pointer {
  double x = 0, y = 0;
  bool down = false;
  bool pressed_since_last = false;
};

// Where the drop catcher goes while a file drag is over the island's top zone.
struct catcher_rect {
  std::int32_t x = 0, y = 0, w = 1, h = 1;
  bool operator==(const catcher_rect&) const = default;
};

inline constexpr milliseconds fast_poll{40}, shown_poll{80}, hidden_poll{180};
inline constexpr milliseconds reveal_dwell{90}, catcher_hide_delay{400};
// How long the pointer lies still on the shown page before the poll slows to shown_poll.
inline constexpr milliseconds still_after{1000};
// The longest a watcher that rests waits for the pointer: what it cannot be woken for (a pointer
// moved by another program rather than by a hand, the island moved by the desktop) is seen this
// late at most; the geometry near the island is read again no more often anyway.
inline constexpr milliseconds rest_wait{2000};

// The watcher's own state, private to its thread.
struct watcher_state {
  bool last_inside = false;
  bool was_down = false;
  std::uint64_t openings_seen = 0;
  bool armed = false;
  bool drag_active = false;
  bool no_image_logged = false;
  bool near = false;
  std::optional<clock::time_point> dwell_start;
  std::optional<clock::time_point> hide_start;
  double last_x = -1, last_y = -1;
  std::optional<clock::time_point> still_since;
  milliseconds interval = fast_poll;
  // Nothing runs against the clock (a dwell, a drag, a pending hide) and the pointer has lain
  // still for still_after: the next poll may wait for the pointer or the page rather than time.
  bool resting = false;
};

// What one poll asks the loop to do, in this order: events, catcher, click-through.
struct poll_outcome {
  std::optional<bool> hover;            // "corvane://hover" with this value
  bool reveal = false;                  // "corvane://reveal" "hover"
  bool outside = false;                 // "corvane://outside"
  std::optional<bool> filedrag;         // "corvane://filedrag" with this value
  bool log_no_drag_image = false;       // the once-per-press line about a missing drag image
  std::optional<catcher_rect> show_catcher;
  bool hide_catcher = false;
  bool inside = false;                  // the island must catch the mouse (else: click-through)
};

// One poll. file_drag_visible is asked only during an armed press inside the top zone, so an
// expensive platform probe runs no more often than needed.
poll_outcome poll_step(watcher_state& st, const geometry& g, const pointer& p,
                       const page_view& page, clock::time_point now,
                       const std::function<bool()>& file_drag_visible);

// Whether the geometry taken at `taken` is old enough to read again (whole seconds of age
// reaching 2 s near the island, 10 s elsewhere). The loop also reads it again whenever the page
// shows something else than at the last reading.
bool geometry_due(std::optional<clock::time_point> taken, bool near, clock::time_point now);

// Saturating conversion of a physical coordinate (not-a-number gives 0).
std::int32_t to_i32(double v);

// What the loop needs of the platform. Every call comes from the watcher thread and must
// return at once: window changes are queued to the UI thread, never waited for.
class hover_io {
 public:
  virtual ~hover_io() = default;
  virtual std::optional<geometry> read_geometry() = 0;
  virtual std::optional<pointer> read_pointer() = 0;
  virtual bool file_drag_visible() = 0;
  // Records the window that has the focus now when it is not the island.
  virtual void note_foreground() {}
  // Whether the island catches the mouse as last requested (by anyone), and the request.
  virtual bool catches_mouse() = 0;
  virtual void set_catches_mouse(bool on) = 0;
  virtual void show_catcher(catcher_rect r) = 0;
  virtual void hide_catcher() = 0;
  virtual void sleep_for(milliseconds d) = 0;
  // Waits while the watcher rests: at most rest_wait, and until the pointer moves, a button is
  // pressed or the page shows something else, where the platform can tell of those; otherwise
  // as sleep_for(interval).
  virtual void rest(milliseconds interval) { sleep_for(interval); }
  virtual clock::time_point now() = 0;
};

// The watcher loop; returns only when keep_going says false (tests), never in the app.
void watch_hover(hover_io& io, event_sink& events, const std::function<std::optional<page_view>()>& read_page,
                 const std::function<bool()>& keep_going);

}  // namespace corvane::hover
