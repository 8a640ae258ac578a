// The watcher loop around the poll step, with a scripted desktop: which events and log lines
// leave it, when it touches the window, and how it lives with failed readings.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "shell/hover/hover.hpp"

namespace corvane::hover {
namespace {

using namespace std::chrono_literals;

struct recorded_sink : event_sink {
  std::vector<std::pair<std::string, nlohmann::json>> events;
  bool emit(std::string name, event_payload payload) override {
    events.emplace_back(std::move(name), std::move(payload));
    return true;
  }
};

struct scripted_desktop : hover_io {
  std::deque<std::optional<pointer>> pointers;  // one per poll
  std::optional<geometry> geo = geometry{75, 0, 1770, 780, 1.5, 1080};
  int geometry_reads = 0;
  bool drag = false, catching = false;
  std::vector<bool> catch_requests;
  std::vector<catcher_rect> shown;
  int hides = 0;
  clock::time_point t{};

  std::optional<geometry> read_geometry() override {
    ++geometry_reads;
    return geo;
  }
  std::optional<pointer> read_pointer() override {
    auto p = pointers.front();
    pointers.pop_front();
    return p;
  }
  bool file_drag_visible() override { return drag; }
  bool catches_mouse() override { return catching; }
  void set_catches_mouse(bool on) override {
    catching = on;
    catch_requests.push_back(on);
  }
  void show_catcher(catcher_rect r) override { shown.push_back(r); }
  void hide_catcher() override { ++hides; }
  std::vector<char> waits;  // 's' for each sleep, 'r' for each rest
  void sleep_for(milliseconds d) override {
    waits.push_back('s');
    t += d;
  }
  void rest(milliseconds) override {
    waits.push_back('r');
    t += rest_wait;
  }
  clock::time_point now() override { return t; }
};

class watcher_loop : public testing::Test {
 protected:
  scripted_desktop desk;
  recorded_sink sink;
  page_view page;

  void run() {
    watch_hover(desk, sink, [this] { return std::optional(page); }, [this] { return !desk.pointers.empty(); });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (auto& [name, _] : sink.events) n.push_back(name);
    return n;
  }
};

TEST_F(watcher_loop, hover_in_and_out_switches_click_through_once_each_way) {
  page = {true, css_rect{100, 10, 200, 40}};
  for (auto x : {1500.0, 400.0, 410.0, 1500.0, 1510.0}) desk.pointers.push_back(pointer{x, 40, false, false});
  run();
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0], (std::pair<std::string, nlohmann::json>{"corvane://hover", true}));
  EXPECT_EQ(sink.events[1], (std::pair<std::string, nlohmann::json>{"corvane://hover", false}));
  EXPECT_EQ(desk.catch_requests, (std::vector<bool>{true, false}));
}

TEST_F(watcher_loop, reveal_outside_and_filedrag_payloads) {
  for (int i = 0; i < 4; ++i) desk.pointers.push_back(pointer{960, 0, false, false});
  run();
  ASSERT_EQ(names(), (std::vector<std::string>{"corvane://reveal"}));
  EXPECT_EQ(sink.events[0].second, "hover");

  sink.events.clear();
  page = {true, css_rect{100, 10, 200, 40}};
  desk.pointers.push_back(pointer{1500, 900, true, true});
  run();
  ASSERT_EQ(names(), (std::vector<std::string>{"corvane://outside"}));
  EXPECT_TRUE(sink.events[0].second.is_null());

  sink.events.clear();
  desk.drag = true;
  desk.pointers.push_back(pointer{1500, 900, false, false});
  desk.pointers.push_back(pointer{960, 900, true, true});
  desk.pointers.push_back(pointer{960, 100, true, false});
  desk.pointers.push_back(pointer{960, 100, false, false});
  for (int i = 0; i < 12; ++i) desk.pointers.push_back(pointer{1500, 900, false, false});
  run();
  EXPECT_EQ(names(), (std::vector<std::string>{"corvane://outside", "corvane://filedrag", "corvane://filedrag"}));
  EXPECT_EQ(sink.events[1].second, true);
  EXPECT_EQ(sink.events[2].second, false);
  EXPECT_EQ(desk.shown, (std::vector<catcher_rect>{{75, 0, 1770, 216}}));
  EXPECT_EQ(desk.hides, 1);
}

TEST_F(watcher_loop, failed_readings_skip_the_poll_and_are_retried) {
  desk.geo.reset();
  desk.pointers.push_back(pointer{960, 0, false, false});
  desk.pointers.push_back(pointer{960, 0, false, false});
  // No geometry yet: the pointer is not even read.
  watch_hover(desk, sink, [this] { return std::optional(page); },
              [this, n = 0]() mutable { return n++ < 3; });
  EXPECT_EQ(desk.geometry_reads, 3);
  EXPECT_EQ(desk.pointers.size(), 2u);

  desk.geo = geometry{75, 0, 1770, 780, 1.5, 1080};
  desk.pointers = {std::nullopt, pointer{400, 40, false, false}};
  page = {true, css_rect{100, 10, 200, 40}};
  run();
  EXPECT_EQ(names(), (std::vector<std::string>{"corvane://hover"}));
  // Geometry is then read again only after it aged, or for the page showing something new.
  EXPECT_EQ(desk.geometry_reads, 5);
}

// Read before the window reached its place, the geometry would hold for ten seconds with the
// pointer far from where the watcher thinks the island is: a press on a card that comes up in
// that time is hit-tested against where the window is by then.
TEST_F(watcher_loop, a_card_coming_up_is_hit_tested_where_the_window_is_then) {
  desk.geo = geometry{0, 0, 1180, 520, 1, 1080};  // mapped, not yet moved to its place
  for (int i = 0; i < 3; ++i) desk.pointers.push_back(pointer{1500, 900, false, false});
  desk.pointers.push_back(pointer{1098, 50, false, false});
  desk.pointers.push_back(pointer{1098, 50, true, true});
  int polls = 0;
  watch_hover(desk, sink, [&]() -> std::optional<page_view> {
    // Half a second on, the window is at its place and the copied-text card comes up (x 724..1196
    // on the screen).
    if (++polls == 3) {
      desk.geo = geometry{370, 0, 1180, 520, 1, 1080};
      page = {true, css_rect{354, 0, 472, 86}, true};
    }
    return page;
  }, [this] { return !desk.pointers.empty(); });
  EXPECT_EQ(names(), (std::vector<std::string>{"corvane://hover"}));
  EXPECT_EQ(desk.catch_requests, (std::vector<bool>{true}));
}

// A pointer lying still on the open island was polled twelve times a second, most of what the
// app used at rest: once it has lain still, the loop rests (waits for the pointer) instead.
TEST_F(watcher_loop, a_still_pointer_is_waited_for_rather_than_polled) {
  page = {true, css_rect{100, 10, 200, 40}};
  const int polls_to_settle = int(still_after / fast_poll) + 2;
  for (int i = 0; i < polls_to_settle + 3; ++i) desk.pointers.push_back(pointer{400, 40, false, false});
  desk.pointers.push_back(pointer{410, 40, false, false});  // moved
  desk.pointers.push_back(pointer{410, 40, false, false});
  run();
  ASSERT_GE(desk.waits.size(), 4u);
  const std::string waits(desk.waits.begin(), desk.waits.end());
  // Polls until the pointer has lain still, rests while it does, polls again once it moved.
  EXPECT_EQ(waits.substr(0, 4), "ssss") << waits;
  EXPECT_NE(waits.find("rrr"), std::string::npos) << waits;
  EXPECT_EQ(waits.back(), 's') << waits;
  EXPECT_EQ(names(), (std::vector<std::string>{"corvane://hover"}));
}

TEST_F(watcher_loop, unreadable_page_state_skips_the_rest_of_the_poll) {
  desk.pointers = {pointer{400, 40, false, false}, pointer{400, 40, false, false}};
  watch_hover(desk, sink, [] { return std::optional<page_view>(); }, [this] { return !desk.pointers.empty(); });
  EXPECT_TRUE(sink.events.empty());
  EXPECT_TRUE(desk.catch_requests.empty());
}

}  // namespace
}  // namespace corvane::hover
