#include "services/media/media_watch.hpp"

#include <array>
#include <thread>

#include "base/event_names.hpp"
#include "services/media/cover.hpp"

namespace corvane::media {

media_hooks default_hooks(std::function<void(std::function<void()>)> post) {
  return {
      .post = std::move(post),
      .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
      .fetch_cover = fetch_cover,
      .now_unix_ms =
          [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
          },
  };
}

void media_watch::players_changed() {
  hooks_.post([self = shared_from_this()] { self->publish(); });
}

media_watch::read_result media_watch::read() {
  auto players = players_.copy();
  if (!players) return {};
  auto report = players->read_current();
  if (!report || report->title.empty()) return {};
  // Linux players name their cover, so a new cover for the same track is a new key.
  std::string key = report->artist + '\x01' + report->title + '\x01' + report->art_url;
  auto cached = state_.update([&](state& s) -> std::optional<std::optional<std::string>> {
    if (s.thumb_key == key) return s.thumb_url;
    return std::nullopt;
  });
  std::optional<std::string> thumb;
  if (cached) {
    thumb = *cached;
  } else if (!report->art_url.empty()) {
    thumb = hooks_.fetch_cover(report->art_url);
    if (thumb)
      state_.update([&](state& s) {
        s.thumb_key = key;
        s.thumb_url = thumb;
      });
  }
  return {now_playing_from(*report, hooks_.now_unix_ms(), std::move(thumb)), std::move(key)};
}

std::optional<NowPlaying> media_watch::read_now_playing() { return read().now; }

void media_watch::publish() {
  auto next = read();
  bool start_retry = false;
  // The event is queued under the lock so two overlapping publishes reach the page in the
  // order they were stored, and the page never keeps an older state than `last`.
  state_.update([&](state& s) {
    const bool changed = !same_for_page(s.last, next.now);
    s.last = next.now;
    if (next.now && !next.now->thumb && next.cover_key != s.retried_key && !retry_running_.exchange(true)) {
      s.retried_key = next.cover_key;
      start_retry = true;
    }
    if (changed) sink_->emit(event_names::media, to_json(next.now));
  });
  if (start_retry) hooks_.post([self = shared_from_this()] { self->retry_cover(); });
}

// Players often name the cover a moment after the track. Three looks, then one publish,
// with or without a cover; the publish starts no new retry for the same cover.
void media_watch::retry_cover() {
  for (int delay : std::array{400, 600, 1000}) {
    hooks_.sleep(std::chrono::milliseconds(delay));
    auto now = read_now_playing();
    if (now && now->thumb) break;
  }
  retry_running_.store(false);
  publish();
}

std::expected<void, std::string> media_watch::control(std::string_view action) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> methods{{
      {"toggle", "PlayPause"},
      {"prev", "Previous"},
      {"next", "Next"},
  }};
  const std::string no_music = "재생 중인 음악이 없어요";
  auto players = players_.copy();
  if (!players || !players->has_current()) return std::unexpected(no_music);
  std::string_view method;
  for (const auto& [name, call] : methods)
    if (name == action) method = call;
  if (method.empty()) return std::unexpected(std::string("모르는 동작"));
  auto done = players->call_current(method);
  if (done) return {};
  if (done.error().first == platform::media_players::call_error::no_player) return std::unexpected(no_music);
  return std::unexpected(done.error().second);
}

}  // namespace corvane::media
