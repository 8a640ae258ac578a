/*
 * Checks the pure functions that turn a player report into what the page shows: the app or player
 * name, the NowPlaying record, the rule for when two records count as the same, and the JSON. Most
 * checks are tables run through parameterized suites, where each row's name becomes the test name.
 * song() builds the base record that the change rows and the JSON test share. The one piece of
 * shared state is the global ui_english, which the name test sets for each row and puts back.
 */
#include <gtest/gtest.h>

#include "base/lang.hpp"
#include "services/media/now_playing.hpp"

namespace {

using corvane::media::NowPlaying;

struct name_case {
  const char* name;
  std::string input;
  bool english;
  std::string expected;
};

class display_name : public testing::TestWithParam<name_case> {};

TEST_P(display_name, shortens_and_maps_known_apps) {
  // The language is a global, so it is set back to false below; otherwise an English row would
  // change the results of later tests.
  corvane::ui_english = GetParam().english;
  EXPECT_EQ(corvane::media::app_display_name(GetParam().input), GetParam().expected);
  corvane::ui_english = false;
}

// The order of the cuts shows in "C:\my_tools\app.exe": cutting at the underscore leaves "C:\my",
// and dropping the path then leaves "my". Taking the file name first would have given "app". Known
// names match in any letter case, an unknown name keeps its own spelling, and ".exe" goes
// repeatedly, so "Foo.EXE.exe" becomes "Foo".
INSTANTIATE_TEST_SUITE_P(
    cases, display_name,
    testing::Values(name_case{"package_english", "Microsoft.ZuneMusic_8wekyb3d8bbwe!Microsoft.ZuneMusic", true, "Media Player"},
                    name_case{"package_korean", "Microsoft.ZuneMusic_8wekyb3d8bbwe!Microsoft.ZuneMusic", false, "미디어 플레이어"},
                    name_case{"chrome_path", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", false, "Chrome"},
                    name_case{"upper_case_known", "MSEdge", false, "Edge"},
                    name_case{"exe_known", "Spotify.exe", false, "Spotify"},
                    name_case{"unknown_kept_as_written", "vlc.exe", false, "vlc"},
                    name_case{"both_suffixes", "Foo.EXE.exe", false, "Foo"},
                    name_case{"underscore_cut_before_path", "C:\\my_tools\\app.exe", false, "my"},
                    name_case{"desktop_entry", "org.mozilla.firefox", false, "Firefox"},
                    name_case{"linux_binary", "parecord", false, "parecord"},
                    name_case{"empty", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct player_case {
  const char* name;
  corvane::platform::player_report report;
  std::string expected;
};

class player_name : public testing::TestWithParam<player_case> {};

TEST_P(player_name, prefers_known_names_then_the_players_own) {
  EXPECT_EQ(corvane::media::player_display_name(GetParam().report), GetParam().expected);
}

// A known desktop entry or bus name wins over the identity the player gives. An unknown one yields
// to the identity, and the bus name serves as the last resort, without its ".instance9" tail.
INSTANTIATE_TEST_SUITE_P(
    cases, player_name,
    testing::Values(
        player_case{"known_desktop_entry", {.identity = "Mozilla Firefox", .desktop_entry = "firefox"}, "Firefox"},
        player_case{"known_bus_name", {.identity = "Google Chrome", .bus_name = "chrome.instance123"}, "Chrome"},
        player_case{"identity", {.identity = "VLC media player", .desktop_entry = "vlc", .bus_name = "vlc"}, "VLC media player"},
        player_case{"bus_name_alone", {.bus_name = "mpv.instance9"}, "mpv"}),
    [](const auto& info) { return std::string(info.param.name); });

// pos and at are the two values the drift rule compares. The rest stays fixed, with 200000 as the
// length in milliseconds.
NowPlaying song(std::uint64_t pos, std::uint64_t at) {
  return NowPlaying{"Spotify", "Song", "Artist", "Album", true, pos, 200000, at, "data:image/png;base64,AA=="};
}

struct change_case {
  const char* name;
  std::optional<NowPlaying> last;
  std::optional<NowPlaying> next;
  bool same;
};

class change_rule : public testing::TestWithParam<change_case> {};

// Drift is how far the position moved beyond the change in at. From (1000, 10) to (2000, 1010)
// both grow by 1000, so the drift is 0 and nothing counts as new.
TEST_P(change_rule, drift_under_1500_ms_is_no_change) {
  EXPECT_EQ(corvane::media::same_for_page(GetParam().last, GetParam().next), GetParam().same);
}

// Takes the record by value and changes the copy, so a row differs from its base in exactly the
// field its lambda touches.
NowPlaying with(NowPlaying n, auto change) {
  change(n);
  return n;
}

// The bound is exclusive: 2499 - 1000 = 1499 is still the same, 2500 - 1000 = 1500 is a change. A
// jump backwards counts as well, and so does a difference in length, playing state, cover or album
// without any drift.
INSTANTIATE_TEST_SUITE_P(
    cases, change_rule,
    testing::Values(
        change_case{"both_none", std::nullopt, std::nullopt, true},
        change_case{"none_to_song", std::nullopt, song(0, 0), false},
        change_case{"song_to_none", song(0, 0), std::nullopt, false},
        change_case{"pos_and_at_grew_together", song(1000, 10), song(2000, 1010), true},
        change_case{"pos_jumped_2000", song(1000, 10), song(3000, 10), false},
        change_case{"drift_just_under", song(1000, 0), song(2499, 0), true},
        change_case{"drift_exactly_1500", song(1000, 0), song(2500, 0), false},
        change_case{"drift_backwards", song(3000, 0), song(1000, 0), false},
        change_case{"length_alone", song(0, 0), with(song(0, 0), [](auto& n) { n.dur_ms = 1; }), false},
        change_case{"paused", song(0, 0), with(song(0, 0), [](auto& n) { n.playing = false; }), false},
        change_case{"cover_gone", song(0, 0), with(song(0, 0), [](auto& n) { n.thumb.reset(); }), false},
        change_case{"album", song(0, 0), with(song(0, 0), [](auto& n) { n.album = "B"; }), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The title decides whether there is anything to show; an artist alone gives no record.
TEST(now_playing, a_report_without_title_is_nothing) {
  EXPECT_FALSE(corvane::media::now_playing_from({.artist = "A"}, 1000, std::nullopt));
}

TEST(now_playing, the_sample_age_is_clamped_to_an_hour) {
  corvane::platform::player_report r{.title = "T", .length_us = 215'999'999, .position_us = 1'500, .sampled_unix_ms = 10'000};
  // Captures r by reference, so the later change to sampled_unix_ms reaches the next call.
  auto at = [&](std::int64_t now) { return corvane::media::now_playing_from(r, now, std::nullopt)->at; };
  EXPECT_EQ(at(10'250), 250u);
  // The age here is 3'600'006 ms and is cut to one hour.
  EXPECT_EQ(at(10'000 + 3'600'001 + 5), 3'600'000u);
  EXPECT_EQ(at(9'000), 0u);  // a sample time in the future
  r.sampled_unix_ms = 0;
  // A sample time of 0 gives age 0, not the 50'000 ms that plain subtraction would give.
  EXPECT_EQ(at(50'000), 0u);
  auto n = corvane::media::now_playing_from(r, 0, std::nullopt);
  // Microseconds are cut to whole milliseconds, not rounded: 215'999'999 gives 215'999 and 1'500
  // gives 1.
  EXPECT_EQ(n->dur_ms, 215'999u);
  EXPECT_EQ(n->pos_ms, 1u);
}

// Compares the whole dumped text, so renaming, reordering or adding a key fails the test. No
// record becomes the JSON value null, not an empty object.
TEST(now_playing, json_has_the_pages_keys_in_order) {
  EXPECT_EQ(corvane::media::to_json(std::optional(song(5, 6))).dump(),
            R"({"app":"Spotify","title":"Song","artist":"Artist","album":"Album","playing":true,"posMs":5,"durMs":200000,"at":6,"thumb":"data:image/png;base64,AA=="})");
  EXPECT_EQ(corvane::media::to_json(std::optional<NowPlaying>()).dump(), "null");
}

}  // namespace
