#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// What the current media player reports, as plain values.
struct player_report {
  std::string identity;       // the player's own name ("Spotify", "Firefox")
  std::string desktop_entry;  // its .desktop file's base name, "" when it names none
  std::string bus_name;       // its bus name without the common prefix ("vlc", "chromium.instance42")
  std::string title, artist, album;
  std::string art_url;
  std::int64_t length_us = 0;
  bool playing = false;
  // The playback position and the wall-clock time (Unix milliseconds) at which it was true.
  std::int64_t position_us = 0;
  std::int64_t sampled_unix_ms = 0;
};

// The media players on the desktop (MPRIS players on the session bus). The current player is
// the one that most recently started playing; when none plays, the one that most recently
// paused.
class media_players {
 public:
  virtual ~media_players() = default;
  // The current player's report, nothing when there is no current player. Asks the player for
  // its position, so it blocks for a moment: any thread except the UI thread.
  virtual std::optional<player_report> read_current() = 0;
  // Whether there is a current player now. Any thread; does not block.
  virtual bool has_current() = 0;
  // Calls "Previous", "PlayPause" or "Next" on the current player. Blocking like read_current.
  // Errors: no_player when there is none, else the player's or the bus's error text.
  enum class call_error { no_player, failed };
  virtual std::expected<void, std::pair<call_error, std::string>> call_current(std::string_view method) = 0;
};

// Follows the players on the session bus. on_change runs on the UI thread whenever a player
// comes or goes, or one of them changes its track, its metadata or its playback status. Call
// on the UI thread. Without a session bus it logs once and never reports a player.
std::shared_ptr<media_players> watch_media_players(std::function<void()> on_change);

}  // namespace corvane::platform
