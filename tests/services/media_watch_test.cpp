/*
 * Drives media_watch with a fake player source and recorded hooks, then checks cover loading
 * against real files in a temporary folder. In the first half a test sets players->current, calls
 * publish(), and compares the sink's payloads with the hook counters and the player calls. Posted
 * jobs run inline and the sleep hook just notes the delay, so publish() returns with its retries
 * already finished. The second half calls fetch_cover and image_mime directly, without a watch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "base/event_names.hpp"
#include "base/guarded.hpp"
#include "services/media/cover.hpp"
#include "services/media/media_watch.hpp"
#include "recording_sink.hpp"

namespace {

using namespace corvane;
using platform::player_report;

class fake_players : public platform::media_players {
 public:
  guarded<std::optional<player_report>> current;
  std::atomic<int> reads{0};
  std::vector<std::string> calls;

  std::optional<player_report> read_current() override {
    // Counted even when no player is set, so a test can tell how many reads a publish and its
    // retries cost.
    ++reads;
    return current.copy();
  }
  // Leaves reads alone, so that counter reflects read_current() and nothing else.
  bool has_current() override { return current.copy().has_value(); }
  std::expected<void, std::pair<call_error, std::string>> call_current(std::string_view method) override {
    // A missing player is refused before the method is recorded, so calls holds just the methods
    // that reached a player.
    if (!current.copy()) return std::unexpected(std::pair{call_error::no_player, std::string()});
    calls.emplace_back(method);
    return {};
  }
};

struct media_fixture : testing::Test {
  std::shared_ptr<recording_sink> sink = std::make_shared<recording_sink>();
  std::shared_ptr<fake_players> players = std::make_shared<fake_players>();
  std::vector<int> sleeps;
  std::atomic<int> cover_fetches{0};
  std::atomic<bool> cover_ready{false};
  std::shared_ptr<media::media_watch> watch;

  void SetUp() override {
    media::media_hooks hooks{
        .post = [](std::function<void()> job) { job(); },  // inline: the whole chain runs in the test's thread
        .sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(static_cast<int>(d.count())); },
        .fetch_cover = [this](std::string_view) -> std::optional<std::string> {
          // Counted before the readiness check, so looks that find no cover count too.
          ++cover_fetches;
          if (!cover_ready) return std::nullopt;
          return std::string("data:image/png;base64,AA==");
        },
        .now_unix_ms = [] { return std::int64_t{1'000'000}; },
    };
    watch = std::make_shared<media::media_watch>(sink, hooks);
    watch->attach(players);
  }
  // The sample time equals the fixed clock in the hooks, so the sample age is 0 and two reports
  // with one title are identical. The length of 1'000'000 microseconds is 1000 ms.
  static player_report track(std::string title) {
    return {.identity = "Fake", .title = std::move(title), .artist = "A", .art_url = "file:///cover.png",
            .length_us = 1'000'000, .playing = true, .sampled_unix_ms = 1'000'000};
  }
  std::vector<std::string> media_events() { return sink->payloads(event_names::media); }
};

TEST_F(media_fixture, a_missing_cover_is_looked_for_three_times_then_published_once) {
  players->current.set(track("One"));
  watch->publish();
  // The look made by publish() itself fails, then one more follows each delay, 2000 ms in total
  // before the watch gives up.
  EXPECT_EQ(sleeps, (std::vector<int>{400, 600, 1000}));
  // One event for the track; the retry's own publish finds nothing new and starts no new retry.
  EXPECT_EQ(media_events().size(), 1u);
  // One read for the first publish, one for each of the three later looks and one for the publish
  // that ends the retry, 5 in all.
  EXPECT_EQ(players->reads.load(), 1 + 3 + 1);
  watch->publish();
  EXPECT_EQ(sleeps.size(), 3u);
}

// The replacement sleep hook tests sleeps.size() before it pushes. The first sleep sees 0 and
// leaves the cover missing; the second sees 1 and makes it ready, so the look after it succeeds.
TEST_F(media_fixture, a_cover_that_arrives_during_the_retry_is_published) {
  players->current.set(track("One"));
  cover_ready = false;
  // The cover turns up before the second look.
  watch = std::make_shared<media::media_watch>(
      sink, media::media_hooks{.post = [](std::function<void()> job) { job(); },
                               .sleep = [this](std::chrono::milliseconds) { cover_ready = sleeps.size() >= 1; sleeps.push_back(0); },
                               .fetch_cover = [this](std::string_view) -> std::optional<std::string> {
                                 if (!cover_ready) return std::nullopt;
                                 return std::string("data:image/png;base64,AA==");
                               },
                               .now_unix_ms = [] { return std::int64_t{1'000'000}; }});
  watch->attach(players);
  watch->publish();
  auto events = media_events();
  ASSERT_EQ(events.size(), 2u);
  // The track is announced at once with a null thumb; the cover follows in a second event instead
  // of holding up the first.
  EXPECT_NE(events[0].find(R"("thumb":null)"), std::string::npos);
  EXPECT_NE(events[1].find(R"("thumb":"data:image/png;base64,AA==")"), std::string::npos);
  // Finding the cover ends the retry, so the third delay is not asked for.
  EXPECT_EQ(sleeps.size(), 2u);
}

TEST_F(media_fixture, the_cover_is_read_once_per_track) {
  cover_ready = true;
  players->current.set(track("One"));
  watch->publish();
  watch->read_now_playing();
  watch->read_now_playing();
  EXPECT_EQ(cover_fetches.load(), 1);
  players->current.set(track("Two"));
  watch->publish();
  // Both tracks share one art_url, so this second fetch shows that a new title is enough to make
  // the watch look again.
  EXPECT_EQ(cover_fetches.load(), 2);
  EXPECT_EQ(media_events().size(), 2u);
}

TEST_F(media_fixture, leaving_emits_null_once) {
  cover_ready = true;
  players->current.set(track("One"));
  watch->publish();
  players->current.set(std::nullopt);
  watch->publish();
  // The page already has null, so the repeat sends nothing: one event for the track plus one null
  // makes 2.
  watch->publish();
  EXPECT_EQ(media_events().back(), "null");
  EXPECT_EQ(media_events().size(), 2u);
}

TEST_F(media_fixture, control_names_the_missing_player_before_the_unknown_action) {
  EXPECT_EQ(watch->control("toggle").error(), "재생 중인 음악이 없어요");
  EXPECT_EQ(watch->control("pause").error(), "재생 중인 음악이 없어요");
  players->current.set(track("One"));
  EXPECT_EQ(watch->control("pause").error(), "모르는 동작");
  EXPECT_TRUE(watch->control("prev"));
  EXPECT_TRUE(watch->control("toggle"));
  EXPECT_TRUE(watch->control("next"));
  // "pause" is absent because an unknown action is turned down before the player is called.
  EXPECT_EQ(players->calls, (std::vector<std::string>{"Previous", "PlayPause", "Next"}));
}

struct cover_files : testing::Test {
  // The process id keeps parallel runs apart. Tests in one process reuse the name, which works
  // because TearDown removes the folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cover-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name, std::size_t size, char fill = 'x') {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, fill);
    return "file://" + (dir / name).string();
  }
};

TEST_F(cover_files, size_limit_and_type) {
  // The limit is inclusive: exactly max_cover_bytes passes, one byte more is refused, and so is an
  // empty file.
  EXPECT_TRUE(media::fetch_cover(file("max.jpg", media::max_cover_bytes)));
  EXPECT_FALSE(media::fetch_cover(file("over.jpg", media::max_cover_bytes + 1)));
  EXPECT_FALSE(media::fetch_cover(file("empty.jpg", 0)));
  std::ofstream(dir / "a b.png", std::ios::binary) << "\x89PNG\r\n";
  // The %20 must be decoded to find "a b.png". Its six bytes, 89 50 4E 47 0D 0A, make eight base64
  // characters with no padding.
  EXPECT_EQ(media::fetch_cover("file://" + (dir / "a%20b.png").string()), "data:image/png;base64,iVBORw0K");
  EXPECT_EQ(media::image_mime("Image/png"), "image/jpeg");
  EXPECT_FALSE(media::fetch_cover("ftp://example.org/x.png"));
}

TEST_F(cover_files, a_fifo_is_not_waited_on) {
  // A plain blocking open of a FIFO for reading waits until a writer appears. None ever does here,
  // so a fetch that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(media::fetch_cover("file://" + (dir / "fifo").string()));
}

}  // namespace
