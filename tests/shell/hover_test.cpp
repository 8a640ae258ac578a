/*
 * Drives poll_step directly, with a made-up pointer, page and clock, and checks the outcome and
 * the watcher_state it leaves behind. Nothing sleeps: the watcher fixture moves its clock on by
 * the interval the step has just chosen, so simulated time runs at the watcher's own pace. State
 * carries over from poll to poll, so the order of polls in a test is part of what it checks.
 * Parameterized cases pin down the hit rectangle and the reveal strip with a fresh state each, and
 * the last two tests check the geometry's refresh age and top zone without any polling.
 */
#include "shell/hover/hover.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace corvane::hover {
namespace {

using namespace std::chrono_literals;

// A 1920-wide monitor at 150 %: the island sits at (75, 0), 1770 × 780 physical pixels, so its
// centre is x 960 and its top zone min(0.2 × 1080, 780) = 216 pixels high.
constexpr geometry island{75, 0, 1770, 780, 1.5, 1080};
constexpr css_rect capsule{100, 10, 200, 40};  // physical: x 225..525, y 15..75

class watcher : public testing::Test {
 protected:
  watcher_state st;
  clock::time_point t0{};
  clock::time_point now = t0;
  // Counts how often the step asked for the drag image, so tests can show that the probe is left
  // alone when it isn't needed.
  int probes = 0;
  bool drag_image = false;

  // Pointer positions are physical screen pixels, while the page's rectangle is in CSS pixels
  // relative to the window. pressed_since reports a press since the last poll, even if the button
  // is up again by now.
  poll_outcome poll(double x, double y, bool down, page_view page = {}, bool pressed_since = false) {
    auto out = poll_step(st, island, pointer{x, y, down, pressed_since}, page, now, [this] {
      ++probes;
      return drag_image;
    });
    // The step has to run first, since it sets the interval. Afterwards now is the time of the
    // next poll, and the poll just made happened at now - st.interval.
    now += st.interval;
    return out;
  }
  static page_view shown_with_rect() { return {true, capsule}; }
};

struct hit_case {
  const char* name;
  double x, y;
  bool shown;
  bool inside;
};
// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const hit_case& c, std::ostream* os) { *os << c.name; }


class hit_test : public testing::TestWithParam<hit_case> {};

TEST_P(hit_test, maps_the_css_rectangle_with_the_scale_edges_included) {
  const auto& c = GetParam();
  watcher_state st;
  auto out = poll_step(st, island, {c.x, c.y, false, false}, {c.shown, capsule}, {}, [] { return false; });
  EXPECT_EQ(out.inside, c.inside);
}

// The far edges are 75 + (100 + 200) × 1.5 = 525 and (10 + 40) × 1.5 = 75. Both edges count as
// inside, so the misses lie only 0.1 pixel further out.
INSTANTIATE_TEST_SUITE_P(
    scale_150, hit_test,
    testing::Values(hit_case{"top_left_edge", 225, 15, true, true},
                    hit_case{"bottom_right_edge", 525, 75, true, true},
                    hit_case{"middle", 400, 40, true, true},
                    hit_case{"just_left", 224.9, 40, true, false},
                    hit_case{"just_right", 525.1, 40, true, false},
                    hit_case{"just_above", 400, 14.9, true, false},
                    hit_case{"just_below", 400, 75.1, true, false},
                    // Unscaled CSS coordinates would put x 100..300: not inside at 150 %.
                    hit_case{"css_value_unscaled", 180, 40, true, false},
                    hit_case{"nothing_shown", 400, 40, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(watcher, hover_is_sent_only_on_change) {
  std::vector<std::optional<bool>> sent;
  for (auto [x, y] : {std::pair{400.0, 40.0}, {401, 40}, {600, 40}, {601, 40}, {400, 40}})
    sent.push_back(poll(x, y, false, shown_with_rect()).hover);
  // An empty optional means no change: the second and fourth polls stay on the side the poll
  // before them was on, so they send nothing.
  EXPECT_EQ(sent, (std::vector<std::optional<bool>>{true, std::nullopt, false, std::nullopt, true}));
  // set_shown false while inside: one false, then silence.
  EXPECT_EQ(poll(400, 40, false, {}).hover, false);
  EXPECT_EQ(poll(400, 40, false, {}).hover, std::nullopt);
}

TEST_F(watcher, nothing_shown_never_sends_hover_and_stays_click_through) {
  for (int i = 0; i < 5; ++i) {
    // The page still hands over a rectangle with the pointer in it, but shown is false, and that
    // alone decides.
    auto out = poll(400, 40, false, {false, capsule});
    EXPECT_FALSE(out.hover.has_value());
    EXPECT_FALSE(out.inside);
  }
}

TEST_F(watcher, reveal_on_the_third_poll_after_arrival_then_after_each_dwell) {
  std::vector<bool> reveals;
  // The second reveal comes at 280 ms, not 240: the new dwell counts from the poll after the
  // reveal, at 160 ms, so 240 ms is only 80 ms into it.
  for (int i = 0; i < 8; ++i) reveals.push_back(poll(960, 0, false).reveal);
  // Arrival at 0 ms; 40 and 80 ms are short of the 90 ms dwell; 120 ms reveals and restarts it.
  EXPECT_EQ(reveals, (std::vector<bool>{false, false, false, true, false, false, false, true}));
  EXPECT_EQ(st.interval, fast_poll);
}

struct strip_case {
  const char* name;
  double x, y;
  bool reveals;
};
void PrintTo(const strip_case& c, std::ostream* os) { *os << c.name; }


class reveal_strip : public testing::TestWithParam<strip_case> {};

TEST_P(reveal_strip, bounds_at_scale_150) {
  const auto& c = GetParam();
  watcher_state st;
  auto now = clock::time_point{};
  bool revealed = false;
  // Four polls at 0, 40, 80 and 120 ms, just enough to pass the 90 ms dwell once. The clock is
  // stepped by hand because outside the strip the chosen interval may be longer.
  for (int i = 0; i < 4; ++i, now += 40ms)
    revealed |= poll_step(st, island, {c.x, c.y, false, false}, {}, now, [] { return false; }).reveal;
  EXPECT_EQ(revealed, c.reveals);
}

// At 150 % the strip's 6 CSS rows reach down to y 9, and its 220 CSS pixels either side of centre
// 960 give x 630 to 1290.
INSTANTIATE_TEST_SUITE_P(
    edges, reveal_strip,
    testing::Values(strip_case{"nine_pixels_below_top", 960, 9, true},
                    strip_case{"past_nine_pixels", 960, 9.1, false},
                    strip_case{"two_pixels_above", 960, -2, true},
                    strip_case{"past_two_above", 960, -2.1, false},
                    strip_case{"half_width_330_right", 1290, 0, true},
                    strip_case{"half_width_330_left", 630, 0, true},
                    strip_case{"past_half_width", 1290.1, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(watcher, no_reveal_with_the_button_down_or_while_shown) {
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(poll(960, 0, true).reveal);
  // A fresh state keeps the held button of the first half from being what blocks the reveal in the
  // second.
  st = {};
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(poll(960, 0, false, {true, std::nullopt}).reveal);
}

TEST_F(watcher, press_and_release_between_polls_gives_one_outside) {
  EXPECT_FALSE(poll(1500, 600, false, shown_with_rect()).outside);
  EXPECT_TRUE(poll(1500, 600, false, shown_with_rect(), /*pressed_since=*/true).outside);
  EXPECT_FALSE(poll(1500, 600, false, shown_with_rect()).outside);
}

TEST_F(watcher, press_held_across_polls_gives_one_outside) {
  std::vector<bool> outs;
  // The button state is also passed as pressed_since, so polls two and three report a press again.
  // Only the release in the fourth poll lets the fifth count as a new one.
  for (bool down : {true, true, true, false, true}) outs.push_back(poll(1500, 600, down, shown_with_rect(), down).outside);
  EXPECT_EQ(outs, (std::vector<bool>{true, false, false, false, true}));
}

// The click into the user's window just before a second launch opened the island is read in the
// first poll after it opened: it came before the island showed and must not fold it again.
TEST_F(watcher, a_press_read_in_the_first_poll_after_an_opening_is_no_outside_press) {
  EXPECT_FALSE(poll(1500, 600, false).outside);
  page_view opened = shown_with_rect();
  // The changed openings count is what marks a new opening. The next poll carries the same count,
  // so the same press then counts as outside.
  opened.openings = 1;
  EXPECT_FALSE(poll(1500, 600, false, opened, /*pressed_since=*/true).outside);
  EXPECT_TRUE(poll(1500, 600, false, opened, /*pressed_since=*/true).outside);
}

TEST_F(watcher, no_outside_inside_the_rectangle_or_with_nothing_shown) {
  EXPECT_FALSE(poll(400, 40, true, shown_with_rect(), true).outside);
  // Releases the button, so that the press below is a new one and only the missing page can
  // explain the silence.
  poll(400, 40, false, shown_with_rect());
  EXPECT_FALSE(poll(1500, 600, true, {}, true).outside);
}

TEST_F(watcher, file_drag_from_below_shows_the_catcher_and_hides_it_400ms_after_release) {
  drag_image = true;
  EXPECT_FALSE(poll(960, 700, true).filedrag);  // press below the top zone arms
  // The probe waits until an armed press reaches the top zone, and once a drag is found it isn't
  // asked again during that press.
  EXPECT_EQ(probes, 0);
  auto arrive = poll(960, 100, true);
  EXPECT_EQ(arrive.filedrag, true);
  EXPECT_EQ(arrive.show_catcher, (catcher_rect{75, 0, 1770, 216}));
  auto again = poll(900, 50, true);
  EXPECT_FALSE(again.filedrag);
  EXPECT_FALSE(again.show_catcher);
  EXPECT_EQ(probes, 1);

  auto release = poll(900, 50, false);
  EXPECT_EQ(release.filedrag, false);
  EXPECT_FALSE(release.hide_catcher);
  // poll has already moved the clock on, so one interval is taken off to get the time of the
  // release poll.
  const auto released_at = now - st.interval;
  bool hidden = false;
  while (!hidden) {
    auto out = poll(900, 50, false);
    hidden = out.hide_catcher;
    // Checked on each poll from both sides: the hide may not come early, and it must come on the
    // first poll at or past the delay.
    if (hidden) EXPECT_GE(now - st.interval - released_at, catcher_hide_delay);
    else EXPECT_LT(now - st.interval - released_at, catcher_hide_delay);
  }
}

TEST_F(watcher, a_new_drag_cancels_the_pending_hide) {
  drag_image = true;
  poll(960, 700, true);
  poll(960, 100, true);
  poll(960, 100, false);  // hide due in 400 ms
  poll(960, 700, true);
  EXPECT_EQ(poll(960, 100, true).filedrag, true);
  // Twenty polls with the button down take 800 ms, twice the hide delay, so a hide left over from
  // the first drag would show up here.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(poll(960, 100, true).hide_catcher);
}

TEST_F(watcher, press_inside_the_top_zone_never_becomes_a_file_drag) {
  drag_image = true;
  for (double y : {100.0, 150.0, 50.0, 10.0}) {
    auto out = poll(960, y, true);
    EXPECT_FALSE(out.filedrag);
    EXPECT_FALSE(out.log_no_drag_image);
  }
  // Where the press began decides: it never armed, so even with a drag image on screen the probe
  // isn't called.
  EXPECT_EQ(probes, 0);
}

TEST_F(watcher, armed_press_without_drag_image_logs_once_and_keeps_looking) {
  poll(960, 700, true);
  int logged = 0;
  for (int i = 0; i < 5; ++i) logged += poll(960, 100, true).log_no_drag_image;
  EXPECT_EQ(logged, 1);
  // Unlike a drag already found, a missing image is looked for again on each poll; only the log
  // line is held to one per press.
  EXPECT_EQ(probes, 5);
  drag_image = true;  // the drag image shows up late
  EXPECT_EQ(poll(960, 100, true).filedrag, true);
  // The release after a press that never became a drag sends no filedrag false.
  st = {};
  drag_image = false;
  poll(960, 700, true);
  poll(960, 100, true);
  EXPECT_FALSE(poll(960, 100, false).filedrag);
}

TEST_F(watcher, top_zone_bounds_follow_the_window) {
  drag_image = true;
  poll(960, 700, true);
  // The zone spans x 75 to 1845 and y up to 216. These two misses must leave the press armed, or
  // the last poll could not start the drag.
  EXPECT_FALSE(poll(74, 100, true).filedrag);     // left of the window
  EXPECT_FALSE(poll(960, 216.5, true).filedrag);  // below the zone
  EXPECT_EQ(poll(1845, 216, true).filedrag, true);  // right edge, bottom edge
}

TEST_F(watcher, poll_interval_follows_activity) {
  poll(960, 100, false);
  EXPECT_EQ(st.interval, fast_poll);  // near the island
  poll(1800, 900, false, shown_with_rect());
  EXPECT_EQ(st.interval, shown_poll);
  poll(1800, 900, false);
  EXPECT_EQ(st.interval, hidden_poll);
  poll(1800, 900, true);
  EXPECT_EQ(st.interval, fast_poll);  // button down
  // Near band at 150 %: 360 pixels down, 690 either side of the centre.
  poll(960 + 690, 360, false);
  EXPECT_EQ(st.interval, fast_poll);
  poll(960 + 691, 360, false);
  EXPECT_EQ(st.interval, hidden_poll);
}

TEST_F(watcher, a_pointer_still_on_the_open_island_is_polled_slower_until_it_moves) {
  const page_view open = shown_with_rect();
  poll(400, 40, false, open);
  EXPECT_EQ(st.interval, fast_poll);  // just come onto the island
  while (now - t0 < still_after) poll(400, 40, false, open);
  // The loop ends once the clock has reached still_after, so this is the first poll to see the
  // pointer still for the full time.
  poll(400, 40, false, open);
  EXPECT_EQ(st.interval, shown_poll);  // lying still on it
  poll(401, 40, false, open);
  EXPECT_EQ(st.interval, fast_poll);  // moved
  while (now - t0 < 3 * still_after) poll(401, 40, false, open);
  // The loop before this gives the moved pointer time to settle again, so the press itself is what
  // brings back the fast interval.
  poll(401, 40, true, open);
  EXPECT_EQ(st.interval, fast_poll);  // pressed
  while (now - t0 < 5 * still_after) poll(700, 40, false, open);
  EXPECT_EQ(st.interval, fast_poll);  // still beside the island, near it: off the page
}

// Resting, the watcher may wait for the pointer's next move instead of polling: only once
// nothing runs against the clock, wherever the pointer lies.
TEST_F(watcher, rests_once_the_pointer_lay_still_with_nothing_timed_under_way) {
  const page_view open = shown_with_rect();
  struct still_case {
    const char* name;
    double x, y;
    bool down;
    page_view page;
    bool rests;
  };
  const still_case cases[] = {
      {"on the open page", 400, 40, false, open, true},
      {"beside the open page, near it", 700, 40, false, open, true},
      {"far from the folded island", 1800, 900, false, {}, true},
      {"holding the button down", 400, 40, true, open, false},
      {"in the reveal strip, the dwell running", 960, 0, false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // State and clock go back together: the loop below measures stillness from t0 and would end
    // too early with the clock of the case before.
    st = {};
    now = t0;
    poll(c.x, c.y, c.down, c.page);
    EXPECT_FALSE(st.resting);  // just arrived
    while (now - t0 < still_after) poll(c.x, c.y, c.down, c.page);
    poll(c.x, c.y, c.down, c.page);
    EXPECT_EQ(st.resting, c.rests);
    if (!c.rests) continue;
    // One pixel of movement is enough to end the rest.
    poll(c.x + 1, c.y, false, c.page);
    EXPECT_FALSE(st.resting);  // moved
  }
}

TEST_F(watcher, a_catcher_still_to_hide_keeps_the_watcher_polling) {
  drag_image = true;
  poll(960, 900, true);
  poll(960, 100, true);
  poll(960, 100, false);  // dropped: the catcher goes 400 ms later
  ASSERT_TRUE(st.hide_start);
  const auto released = now;
  bool hidden = false;
  while (!hidden) {
    EXPECT_FALSE(st.resting);
    // Stops the test from looping forever if the hide never comes.
    ASSERT_LT(now - released, 10 * catcher_hide_delay);
    hidden = poll(960, 100, false).hide_catcher;
  }
  while (now - released < 2 * still_after) poll(960, 100, false);
  // The pointer hasn't moved since the release, so the pending hide was what kept the watcher from
  // resting.
  EXPECT_TRUE(st.resting);
}

// The flag says whether the pointer is near the island: the geometry is due after 2 s when near
// and after 10 s otherwise, and at once if it was never read.
TEST(geometry_refresh, whole_seconds_of_age_by_distance) {
  const clock::time_point t{};
  EXPECT_TRUE(geometry_due(std::nullopt, false, t));
  EXPECT_FALSE(geometry_due(t, true, t + 1999ms));
  EXPECT_TRUE(geometry_due(t, true, t + 2s));
  EXPECT_FALSE(geometry_due(t, false, t + 9999ms));
  EXPECT_TRUE(geometry_due(t, false, t + 10s));
}

// The fallback height has to act like 1080, as 0.2 × 1080 = 216. A window only 100 pixels high
// then caps the zone at its own height.
TEST(geometry_refresh, top_zone_with_unreadable_monitor_at_scale_1) {
  geometry g{0, 0, 1180, 520, 1, fallback_monitor_height(1)};
  EXPECT_DOUBLE_EQ(g.top_zone(), 216);
  g.wh = 100;
  EXPECT_DOUBLE_EQ(g.top_zone(), 100);
}

}  // namespace
}  // namespace corvane::hover
