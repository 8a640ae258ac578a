#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_sink.hpp"
#include "platform/media_players.hpp"

namespace corvane::media {

// The media state the page shows. Times in milliseconds; at is the age of the position sample.
struct NowPlaying {
  std::string app;
  std::string title;
  std::string artist;
  std::string album;
  bool playing = false;
  std::uint64_t pos_ms = 0;
  std::uint64_t dur_ms = 0;
  std::uint64_t at = 0;
  std::optional<std::string> thumb;  // a data: URL

  bool operator==(const NowPlaying&) const = default;
};

event_payload to_json(const NowPlaying& now);
event_payload to_json(const std::optional<NowPlaying>& now);

// Whether a new read says something the page has not seen: texts, playing, length and cover
// equal and the position drifting less than 1500 ms against the last read count as the same.
bool same_for_page(const std::optional<NowPlaying>& last, const std::optional<NowPlaying>& next);

// A short name for an app id, a package name or an executable path ("chrome.exe" → "Chrome").
std::string app_display_name(std::string_view text);
// Whether a display name is this app's own ("corvane" in any letter case): it never lists itself.
bool is_own_app_name(std::string_view name);
// The name to show for a player: a well-known one by its desktop entry or bus name, else the
// player's own name, else what its desktop entry or bus name gives.
std::string player_display_name(const platform::player_report& report);

// The record for a report read at now_unix_ms; nothing for a report without a title.
std::optional<NowPlaying> now_playing_from(const platform::player_report& report, std::int64_t now_unix_ms,
                                           std::optional<std::string> thumb);

}  // namespace corvane::media
