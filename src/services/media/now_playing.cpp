/*
 * Turns a media player's raw report into the now-playing record the page gets, and that record
 * into JSON. now_playing_from builds the record, taking the app's label from player_display_name,
 * which tries a small table of known apps before the names the player gives itself. same_for_page
 * compares two records, either of which may be absent. The code keeps no state between calls, so
 * the caller holds the previous record and passes in the current time.
 */
#include "services/media/now_playing.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/lang.hpp"
#include "base/utf8.hpp"

namespace corvane::media {
namespace {

// Well-known apps by their lower-cased short name.
std::optional<std::string> known_name(std::string_view part) {
  // Keys must be lower case, since only the incoming name is lowered before the exact comparison.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> table{{
      {"msedge", "Edge"},
      {"microsoftedge", "Edge"},
      {"chrome", "Chrome"},
      {"firefox", "Firefox"},
      {"whale", "Whale"},
      {"spotify", "Spotify"},
  }};
  const std::string lower = utf8::ascii_lower(part);
  for (const auto& [key, name] : table)
    if (lower == key) return std::string(name);
  if (lower == "zunemusic") return std::string(ko_en("미디어 플레이어", "Media Player"));
  return std::nullopt;
}

// The result is a view into the caller's text and must not outlive it. "Microsoft.ZuneMusic_x!App"
// loses "!App", then "_x", and the last cut leaves "ZuneMusic".
std::string_view short_part(std::string_view text) {
  text = text.substr(0, text.find('!'));
  text = text.substr(0, text.find('_'));
  while (text.ends_with(".exe")) text.remove_suffix(4);
  while (text.ends_with(".EXE")) text.remove_suffix(4);
  // Runs after the suffix is gone, or "chrome.exe" would end up as "exe".
  if (const auto cut = text.find_last_of(".\\"); cut != std::string_view::npos) text = text.substr(cut + 1);
  return text;
}

std::uint64_t ms_from_us(std::int64_t us) { return us > 0 ? static_cast<std::uint64_t>(us / 1000) : 0; }

}  // namespace

event_payload to_json(const NowPlaying& now) {
  event_payload j = event_payload::object();
  j["app"] = now.app;
  j["title"] = now.title;
  j["artist"] = now.artist;
  j["album"] = now.album;
  j["playing"] = now.playing;
  j["posMs"] = now.pos_ms;
  j["durMs"] = now.dur_ms;
  j["at"] = now.at;
  j["thumb"] = now.thumb ? event_payload(*now.thumb) : event_payload(nullptr);
  return j;
}

// No record becomes JSON null rather than an empty object.
event_payload to_json(const std::optional<NowPlaying>& now) { return now ? to_json(*now) : event_payload(nullptr); }

bool same_for_page(const std::optional<NowPlaying>& last, const std::optional<NowPlaying>& next) {
  // Two absent records are equal; one absent and one present are not.
  if (!last || !next) return !last && !next;
  const auto& a = *last;
  const auto& b = *next;
  if (a.playing != b.playing || a.dur_ms != b.dur_ms || a.app != b.app || a.title != b.title ||
      a.artist != b.artist || a.album != b.album || a.thumb != b.thumb)
    return false;
  // Wrapping arithmetic as the values are unsigned; the difference of differences is what counts.
  const auto drift_a = static_cast<std::int64_t>(a.pos_ms - a.at);
  const auto drift_b = static_cast<std::int64_t>(b.pos_ms - b.at);
  const std::int64_t d = drift_b - drift_a;
  return d > -1500 && d < 1500;
}

std::string app_display_name(std::string_view text) {
  const std::string_view part = short_part(text);
  if (auto known = known_name(part)) return *known;
  return std::string(part);
}

// The whole name has to match, as no path or suffix is cut off here.
bool is_own_app_name(std::string_view name) { return utf8::ascii_lower(name) == "corvane"; }

std::string player_display_name(const platform::player_report& report) {
  // Cut at the first dot, so "firefox.instance_1" gives "firefox"; short_part alone would give
  // "instance".
  const std::string_view bus_first = std::string_view(report.bus_name).substr(0, report.bus_name.find('.'));
  for (std::string_view source : {std::string_view(report.desktop_entry), bus_first})
    if (auto known = known_name(short_part(source))) return *known;
  if (!report.identity.empty()) return utf8::lossy(report.identity);
  return utf8::lossy(app_display_name(report.desktop_entry.empty() ? bus_first : report.desktop_entry));
}

std::optional<NowPlaying> now_playing_from(const platform::player_report& report, std::int64_t now_unix_ms,
                                           std::optional<std::string> thumb) {
  // A report without a title counts as nothing playing, whatever its other fields hold.
  if (report.title.empty()) return std::nullopt;
  NowPlaying now;
  now.app = player_display_name(report);
  now.title = utf8::lossy(report.title);
  now.artist = utf8::lossy(report.artist);
  now.album = utf8::lossy(report.album);
  now.playing = report.playing;
  now.pos_ms = ms_from_us(report.position_us);
  now.dur_ms = ms_from_us(report.length_us);
  // An unset sample time counts as age 0. The clamp below turns a sample from the future into 0
  // before the unsigned cast and caps the age at one hour.
  const std::int64_t age = report.sampled_unix_ms > 0 ? now_unix_ms - report.sampled_unix_ms : 0;
  now.at = static_cast<std::uint64_t>(std::clamp<std::int64_t>(age, 0, 3'600'000));
  now.thumb = std::move(thumb);
  return now;
}

}  // namespace corvane::media
