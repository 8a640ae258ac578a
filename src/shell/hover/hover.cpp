#include "shell/hover/hover.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/event_names.hpp"
#include "base/log.hpp"

namespace corvane::hover {

namespace {

constexpr double reveal_half_width = 220;  // CSS pixels either side of the island's centre
constexpr double reveal_depth = 6;         // CSS pixels below the window top
constexpr double strip_slack = 2;          // physical pixels above the window top
constexpr double near_depth = 240, near_half_width = 460;

bool in_reveal_strip_rows(const geometry& g, const pointer& p) {
  return g.wy - strip_slack <= p.y && p.y <= g.wy + reveal_depth * g.s;
}

bool hit(const geometry& g, const pointer& p, const page_view& page) {
  if (!page.shown || !page.rect) return false;
  const css_rect& r = *page.rect;
  const double left = g.wx + r.x * g.s, top = g.wy + r.y * g.s;
  return left <= p.x && p.x <= left + r.w * g.s && top <= p.y && p.y <= top + r.h * g.s;
}

bool in_top_zone(const geometry& g, const pointer& p) {
  return g.wx <= p.x && p.x <= g.wx + g.ww && g.wy - strip_slack <= p.y && p.y <= g.wy + g.top_zone();
}

}  // namespace

double geometry::top_zone() const { return std::min(0.2 * monitor_h, wh); }

double fallback_monitor_height(double scale) { return 1080 * scale; }

std::int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), lo, hi));
}

bool geometry_due(std::optional<clock::time_point> taken, bool near, clock::time_point now) {
  if (!taken) return true;
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - *taken);
  return age >= std::chrono::seconds(near ? 2 : 10);
}

poll_outcome poll_step(watcher_state& st, const geometry& g, const pointer& p,
                       const page_view& page, clock::time_point now,
                       const std::function<bool()>& file_drag_visible) {
  poll_outcome out;

  const bool inside = hit(g, p, page);
  if (inside != st.last_inside) {
    out.hover = inside;
    st.last_inside = inside;
  }

  // Reveal: a rest at the top edge above the centre while the page shows nothing. Clearing the
  // dwell after each event makes it repeat while the pointer stays, one dwell apart.
  if (in_reveal_strip_rows(g, p) && !p.down && std::abs(p.x - g.centre()) <= reveal_half_width * g.s &&
      !page.shown) {
    if (!st.dwell_start) {
      st.dwell_start = now;
    } else if (now - *st.dwell_start >= reveal_dwell) {
      out.reveal = true;
      st.dwell_start.reset();
    }
  } else {
    st.dwell_start.reset();
  }

  // A press the previous poll did not see: down now, or down and up again in between. One read
  // in the first poll after the shortcut or a second launch opened the island may have come
  // before it: the click that put the keyboard in the user's window just before, which would
  // fold the island again under the first letters typed into it.
  const bool new_press = !st.was_down && (p.down || p.pressed_since_last);
  const bool just_opened = page.openings != st.openings_seen;
  st.openings_seen = page.openings;
  if (new_press && page.shown && !just_opened && !inside) out.outside = true;

  if (!p.down) {
    st.no_image_logged = false;
    if (st.drag_active) {
      out.filedrag = false;
      st.hide_start = now;
    }
    st.drag_active = false;
  } else {
    // Only a press that began below the top zone can become a file drag: dragging a window by
    // its title bar or selecting text near the top edge must not open the drop area.
    if (!st.was_down) st.armed = p.y > g.wy + g.top_zone();
    if (st.armed && !st.drag_active && in_top_zone(g, p)) {
      if (file_drag_visible()) {
        out.filedrag = true;
        st.drag_active = true;
        // The new drag owns the catcher: a hide still due from the previous drag would pull it
        // away under the pointer.
        st.hide_start.reset();
        out.show_catcher = catcher_rect{to_i32(g.wx), to_i32(g.wy), to_i32(std::max(1.0, g.ww)),
                                        to_i32(std::max(1.0, g.top_zone()))};
      } else if (!st.no_image_logged) {
        out.log_no_drag_image = true;
        st.no_image_logged = true;
      }
    }
  }

  if (st.hide_start && now - *st.hide_start >= catcher_hide_delay) {
    out.hide_catcher = true;
    st.hide_start.reset();
  }

  out.inside = inside;

  st.near = p.y <= g.wy + near_depth * g.s && std::abs(p.x - g.centre()) <= near_half_width * g.s;
  // A pointer lying still on the open island (the user reading an answer, typing a question)
  // already has the window catching it, and its first move is seen within shown_poll: polled at
  // the near rate, it was half of what the open island used at rest.
  const bool moved = p.x != st.last_x || p.y != st.last_y;
  st.last_x = p.x;
  st.last_y = p.y;
  if (moved || p.down || !st.still_since) st.still_since = now;
  const bool still = !p.down && !st.drag_active && now - *st.still_since >= still_after;
  if (!(still && inside) && (st.near || p.down || st.drag_active || st.dwell_start)) {
    st.interval = fast_poll;
  } else {
    st.interval = page.shown ? shown_poll : hidden_poll;
  }
  // Anywhere, not only on the page: a watcher woken by the pointer's first move sees it at once.
  st.resting = still && !st.dwell_start && !st.hide_start;
  st.was_down = p.down;
  return out;
}

void watch_hover(hover_io& io, event_sink& events,
                 const std::function<std::optional<page_view>()>& read_page,
                 const std::function<bool()>& keep_going) {
  watcher_state st;
  std::optional<geometry> geo;
  std::optional<clock::time_point> taken;
  page_view page_at_reading;
  const std::function<bool()> probe = [&io] { return io.file_drag_visible(); };

  while (keep_going()) {
    if (st.resting) io.rest(st.interval);
    else io.sleep_for(st.interval);
    io.note_foreground();
    const auto now = io.now();
    if (!geo || geometry_due(taken, st.near, now)) {
      // A failed reading keeps the old geometry and its age, so the next poll tries again.
      if (auto fresh = io.read_geometry()) {
        geo = fresh;
        taken = now;
      } else if (!geo) {
        continue;
      }
    }
    const auto p = io.read_pointer();
    if (!p) continue;
    const auto page = read_page();
    if (!page) continue;
    // A card or pill that comes up is hit-tested against where the window is then: the first
    // reading can come before the window reached its place (at start-up), and one taken before a
    // move would otherwise stand for up to ten seconds, presses on the card's far part taken as
    // outside it.
    if (*page != page_at_reading) {
      if (auto fresh = io.read_geometry()) {
        geo = fresh;
        taken = now;
        page_at_reading = *page;
      }
    }

    const poll_outcome out = poll_step(st, *geo, *p, *page, now, probe);
    if (out.hover) events.emit(event_names::hover, *out.hover);
    if (out.reveal) {
      log_fixed("reveal: hover");
      events.emit(event_names::reveal, "hover");
    }
    if (out.outside) events.emit(event_names::outside, nullptr);
    if (out.log_no_drag_image) log_fixed("위쪽으로 끌었지만 파일 끌기 그림이 없어요 (창·글자 끌기로 봄)");
    if (out.filedrag) {
      if (*out.filedrag) log_fixed("reveal: file drag");
      events.emit(event_names::filedrag, *out.filedrag);
    }
    if (out.show_catcher) io.show_catcher(*out.show_catcher);
    if (out.hide_catcher) io.hide_catcher();
    if (io.catches_mouse() != out.inside) io.set_catches_mouse(out.inside);
  }
}

}  // namespace corvane::hover
