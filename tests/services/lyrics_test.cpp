#include <gtest/gtest.h>

#include "services/lyrics/lyrics.hpp"
#include "../support/http_fake.hpp"

namespace {

using namespace corvane::lyrics;
using corvane::http::response;
using corvane::testing::http_fake;
using corvane::testing::http_reply;

// What the loopback server answers a lookup: status, body, and how long it stalls first.
struct fake_reply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds stall{0};
};

struct path_case {
  const char* name;
  track t;
  std::string exact;
  std::string search;
};

class request_paths : public ::testing::TestWithParam<path_case> {};

TEST_P(request_paths, are_form_encoded_with_optional_album_and_duration) {
  EXPECT_EQ(exact_path(GetParam().t), GetParam().exact);
  EXPECT_EQ(search_path(GetParam().t), GetParam().search);
}

INSTANTIATE_TEST_SUITE_P(
    cases, request_paths,
    ::testing::Values(
        path_case{"full", {"Song", "Band", "Album", 215'999}, "/api/get?track_name=Song&artist_name=Band&album_name=Album&duration=215",
                  "/api/search?track_name=Song&artist_name=Band"},
        path_case{"no_album_no_length", {"Song", "Band", "", 0}, "/api/get?track_name=Song&artist_name=Band",
                  "/api/search?track_name=Song&artist_name=Band"},
        path_case{"under_a_second", {"S", "B", "", 999}, "/api/get?track_name=S&artist_name=B&duration=0",
                  "/api/search?track_name=S&artist_name=B"},
        path_case{"spaces_and_ampersand", {"Rock & Roll", "A/B", "", -5},
                  "/api/get?track_name=Rock+%26+Roll&artist_name=A%2FB", "/api/search?track_name=Rock+%26+Roll&artist_name=A%2FB"},
        path_case{"korean", {"봄", "가수", "", 0}, "/api/get?track_name=%EB%B4%84&artist_name=%EA%B0%80%EC%88%98",
                  "/api/search?track_name=%EB%B4%84&artist_name=%EA%B0%80%EC%88%98"}),
    [](const auto& info) { return std::string(info.param.name); });

struct reply_case {
  const char* name;
  response reply;
  std::optional<std::string> exact;
  std::optional<std::string> search;
};

class reply_choice : public ::testing::TestWithParam<reply_case> {};

TEST_P(reply_choice, takes_lyrics_only_from_good_replies) {
  EXPECT_EQ(lyrics_from_exact(GetParam().reply), GetParam().exact);
  EXPECT_EQ(lyrics_from_search(GetParam().reply), GetParam().search);
}

INSTANTIATE_TEST_SUITE_P(
    cases, reply_choice,
    ::testing::Values(
        reply_case{"hit", {200, R"({"id":1,"syncedLyrics":"[00:01.00]la"} )"}, "[00:01.00]la", std::nullopt},
        reply_case{"empty_lyrics_kept", {200, R"({"syncedLyrics":""})"}, "", std::nullopt},
        reply_case{"null_lyrics", {200, R"({"syncedLyrics":null})"}, std::nullopt, std::nullopt},
        reply_case{"not_found", {404, R"({"syncedLyrics":"x"})"}, std::nullopt, std::nullopt},
        reply_case{"trailing_garbage", {200, R"({"syncedLyrics":"x"} x)"}, std::nullopt, std::nullopt},
        reply_case{"wrong_type", {200, R"({"syncedLyrics":5})"}, std::nullopt, std::nullopt},
        reply_case{"search_skips_blank", {200, R"([{"syncedLyrics":"  \n"},{"syncedLyrics":null},{"syncedLyrics":" [00:02.00]b"}])"},
                   std::nullopt, " [00:02.00]b"},
        reply_case{"search_bad_element", {200, R"([{"syncedLyrics":"a"}, 3])"}, std::nullopt, std::nullopt},
        reply_case{"search_empty", {200, "  []"}, std::nullopt, std::nullopt},
        reply_case{"too_large", {200, "", true}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The service against a loopback server answering as the test says.
struct lookup : ::testing::Test {
  std::function<fake_reply(const std::string&)> answer;
  http_fake server{[this](const corvane::testing::http_request& request) {
    const fake_reply reply = answer(request.target);
    return http_reply{.status = reply.status, .body = reply.body, .stall_before = reply.stall};
  }};
  lyrics_service service{{"http://127.0.0.1:" + std::to_string(server.port()), std::chrono::milliseconds(400)}};
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.target);
    return out;
  }
  const track song{"Song", "Band", "Album", 200'000};
  static bool is_search(const std::string& target) { return target.starts_with("/api/search"); }
};

TEST_F(lookup, an_exact_hit_needs_one_request_and_is_cached) {
  answer = [](const std::string&) { return fake_reply{200, R"({"syncedLyrics":"[00:01.00]hit"})"}; };
  EXPECT_EQ(service.lookup(song).value(), "[00:01.00]hit");
  track same_song_other_album = song;
  same_song_other_album.album = "Other";
  same_song_other_album.dur_ms = 1;
  EXPECT_EQ(service.lookup(same_song_other_album).value(), "[00:01.00]hit");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/api/get?track_name=Song&artist_name=Band&album_name=Album&duration=200"}));
}

TEST_F(lookup, a_miss_falls_back_to_the_search) {
  answer = [](const std::string& t) {
    return is_search(t) ? fake_reply{200, R"([{"syncedLyrics":" "},{"syncedLyrics":"[00:02.00]found"}])"} : fake_reply{404, "{}"};
  };
  EXPECT_EQ(service.lookup(song).value(), "[00:02.00]found");
  EXPECT_EQ(targets().size(), 2u);
}

TEST_F(lookup, nothing_found_is_cached_as_nothing) {
  answer = [](const std::string& t) { return is_search(t) ? fake_reply{200, "{}"} : fake_reply{404, ""}; };
  EXPECT_EQ(service.lookup(song).value(), std::nullopt);
  EXPECT_EQ(service.lookup(song).value(), std::nullopt);
  EXPECT_EQ(targets().size(), 2u);
}

TEST_F(lookup, a_stalled_exact_match_falls_back_and_a_stalled_search_fails_uncached) {
  answer = [](const std::string& t) {
    return is_search(t) ? fake_reply{200, R"([{"syncedLyrics":"[00:03.00]late"}])"}
                        : fake_reply{200, R"({"syncedLyrics":"x"})", std::chrono::milliseconds(2000)};
  };
  EXPECT_EQ(service.lookup(song).value(), "[00:03.00]late");

  answer = [](const std::string&) { return fake_reply{200, "[]", std::chrono::milliseconds(2000)}; };
  const track other{"Other", "Band", "", 0};
  auto failed = service.lookup(other);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  // The earlier entry stays: the first song still needs no request.
  const auto before = targets().size();
  EXPECT_EQ(service.lookup(song).value(), "[00:03.00]late");
  EXPECT_EQ(targets().size(), before);
}

TEST_F(lookup, an_oversized_body_is_refused) {
  answer = [](const std::string& t) {
    return is_search(t) ? fake_reply{200, "[" + std::string(2 * 1024 * 1024, ' ') + "]"}
                        : fake_reply{200, R"({"syncedLyrics":")" + std::string(2 * 1024 * 1024, 'a') + "\"}"};
  };
  // The fixture's 400 ms is for the stalls above; 2 MiB under the sanitizers on a busy machine
  // can take longer than that, and a time-out here would hide whether the cap works.
  lyrics_service patient{{"http://127.0.0.1:" + std::to_string(server.port()), std::chrono::milliseconds(20'000)}};
  const auto got = patient.lookup(song);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, std::nullopt);
}

}  // namespace
