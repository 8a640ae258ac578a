#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_sink.hpp"
#include "base/guarded.hpp"
#include "platform/media_players.hpp"
#include "services/media/now_playing.hpp"

namespace corvane::media {

// How the watch reaches the world; tests hand in their own.
struct media_hooks {
  std::function<void(std::function<void()>)> post;  // runs a job on the blocking pool
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::optional<std::string>(std::string_view url)> fetch_cover;
  std::function<std::int64_t()> now_unix_ms;
};
media_hooks default_hooks(std::function<void(std::function<void()>)> post);

// Follows the current player and tells the page on corvane://media whenever what it shows
// would change. players_changed is what the players' watcher calls (UI thread); everything
// else may block and runs on the blocking pool. Thread-safe.
class media_watch : public std::enable_shared_from_this<media_watch> {
 public:
  media_watch(std::shared_ptr<event_sink> sink, media_hooks hooks) : sink_(std::move(sink)), hooks_(std::move(hooks)) {}

  void attach(std::shared_ptr<platform::media_players> players) { players_.set(std::move(players)); }
  void players_changed();

  // The current state, read now; nothing when no player has a title. Does not emit.
  std::optional<NowPlaying> read_now_playing();
  // Reads, compares with the last read, keeps it, and emits when the page would see a change.
  void publish();
  // "prev", "toggle" or "next" on the current player; the error text for the page.
  std::expected<void, std::string> control(std::string_view action);

 private:
  struct read_result {
    std::optional<NowPlaying> now;
    std::string cover_key;
  };
  read_result read();
  void retry_cover();

  struct state {
    std::string thumb_key;
    std::optional<std::string> thumb_url;
    std::optional<NowPlaying> last;
    std::string retried_key;  // the cover the last retry job looked for
  };
  std::shared_ptr<event_sink> sink_;
  media_hooks hooks_;
  guarded<std::shared_ptr<platform::media_players>> players_;
  guarded<state> state_;
  std::atomic<bool> retry_running_{false};
};

}  // namespace corvane::media
