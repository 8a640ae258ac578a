#include <gtest/gtest.h>

#include "../support/http_fake.hpp"
#include "base/lang.hpp"
#include "services/update/update.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::http_fake;
using testing::http_reply;

struct newer_case {
  const char* name;
  const char* a;
  const char* b;
  bool newer;
};

class VersionIsNewer : public ::testing::TestWithParam<newer_case> {};

TEST_P(VersionIsNewer, ComparesPiecesAsNumbers) {
  EXPECT_EQ(update::version_is_newer(GetParam().a, GetParam().b), GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionIsNewer,
    ::testing::Values(newer_case{"patch", "0.3.1", "0.3.0", true}, newer_case{"leading_v", "v0.3.1", "0.3.0", true},
                      newer_case{"many_v", " vv1.0 ", "0.9", true}, newer_case{"missing_is_zero", "0.3", "0.3.0", false},
                      newer_case{"longer", "1.0.0.1", "1.0.0", true}, newer_case{"older", "0.2.9", "0.3.0", false},
                      newer_case{"beta_piece_is_zero", "0.3.1-beta", "0.3.0", false},
                      newer_case{"x_piece", "0.4.x", "0.3.9", true},
                      newer_case{"capital_v_is_zero", "V9.0", "0.1", false},
                      newer_case{"plus_sign", "+1.+2", "1.1", true}, newer_case{"minus_is_zero", "-1", "0", false},
                      newer_case{"too_big_is_zero", "18446744073709551616", "1", false},
                      newer_case{"max_64_bit", "18446744073709551615", "1", true},
                      newer_case{"numbers_not_text", "0.10", "0.9", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct reply_case {
  const char* name;
  http_reply reply;
  const char* offer;   // the offer's JSON, or "null"; empty when it fails
  const char* fails;   // the start of the failure text, or client_text
};

// A request that got no answer fails with the HTTP client's own words alone: the page puts
// "업데이트 확인 실패: " in front of whatever the check fails with.
constexpr const char* client_text = "the client's text";

void expect_client_text(const std::string& error) {
  EXPECT_FALSE(error.empty());
  for (const char* prefix : {"업데이트 확인 실패", "버전 정보를 못 읽었어요"})
    EXPECT_FALSE(error.starts_with(prefix)) << error;
}

class UpdateCheck : public ::testing::TestWithParam<reply_case> {};

// Bodies name the fake's own root through "{root}".
// "{bare}" is the root without its closing slash.
std::string with_root(std::string body, const std::string& root) {
  for (auto at = body.find("{root}"); at != std::string::npos; at = body.find("{root}"))
    body.replace(at, 6, root);
  for (auto at = body.find("{bare}"); at != std::string::npos; at = body.find("{bare}"))
    body.replace(at, 6, root.substr(0, root.size() - 1));
  return body;
}

TEST_P(UpdateCheck, AnswersFromTheVersionFile) {
  ui_english = false;
  std::string root;
  http_fake server([&](const testing::http_request&) {
    auto r = GetParam().reply;
    r.body = with_root(r.body, root);
    return r;
  });
  root = server.root();
  auto checked = update::check_update("0.3.0", root, 2000);
  if (*GetParam().fails) {
    ASSERT_FALSE(checked) << checked->dump();
    if (GetParam().fails == client_text)
      expect_client_text(checked.error());
    else
      EXPECT_TRUE(checked.error().starts_with(GetParam().fails)) << checked.error();
  } else {
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->dump(), with_root(GetParam().offer, root));
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/version.json");
  EXPECT_FALSE(requests[0].headers.contains("user-agent"));
}

http_reply json_reply(std::string body) { return http_reply{200, "application/json", std::move(body)}; }

INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateCheck,
    ::testing::Values(
        reply_case{"newer", json_reply(R"({"version":" v0.3.1","url":"{root}dl/1","notes":"고침","extra":1})"),
                   R"({"version":" v0.3.1","url":"{root}dl/1","notes":"고침"})", ""},
        reply_case{"equal", json_reply(R"({"version":"0.3","url":"{root}dl"})"), "null", ""},
        reply_case{"older", json_reply(R"({"version":"0.2.9","url":"{root}dl"})"), "null", ""},
        reply_case{"wrong_host", json_reply(R"({"version":"9.0","url":"https://elsewhere.example/dl"})"), "null", ""},
        reply_case{"bare_host_without_slash", json_reply(R"({"version":"9.0","url":"{bare}"})"), "null", ""},
        reply_case{"missing_notes", json_reply(R"({"version":"1.0","url":"{root}"})"),
                   R"({"version":"1.0","url":"{root}","notes":""})", ""},
        reply_case{"missing_url", json_reply(R"({"version":"9.0"})"), "", "버전 정보를 못 읽었어요: "},
        reply_case{"missing_version", json_reply(R"({"url":"{root}"})"), "", "버전 정보를 못 읽었어요: "},
        reply_case{"not_an_object", json_reply(R"(["9.0"])"), "", "버전 정보를 못 읽었어요: "},
        reply_case{"server_error_page", http_reply{500, "text/html", "<h1>oops</h1>"}, "", "버전 정보를 못 읽었어요: "},
        reply_case{"version_file_in_a_404", http_reply{404, "application/json", R"({"version":"9","url":"{root}"})"},
                   R"({"version":"9","url":"{root}","notes":""})", ""},
        reply_case{"body_over_a_mebibyte", json_reply(std::string(update::body_limit + 1, ' ')), "",
                   "버전 정보를 못 읽었어요: "},
        reply_case{"stall_in_the_body", http_reply{200, "application/json", R"({"version":"9","url":"{root}"})", 0ms, 5s},
                   "", "버전 정보를 못 읽었어요: "},
        reply_case{"stall_before_answering", http_reply{200, "application/json", "{}", 5s}, "", client_text}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateCheckNotes, EnglishOnlyWhenThereAreEnglishNotes) {
  std::string root;
  std::string body;
  http_fake server([&](const testing::http_request&) { return json_reply(body); });
  root = server.root();
  body = R"({"version":"1","url":")" + root + R"(","notes":"한국어","notes_en":"English"})";
  ui_english = true;
  EXPECT_EQ((*update::check_update("0", root))["notes"], "English");
  body = R"({"version":"1","url":")" + root + R"(","notes":"한국어","notes_en":""})";
  EXPECT_EQ((*update::check_update("0", root))["notes"], "한국어");
  ui_english = false;
  body = R"({"version":"1","url":")" + root + R"(","notes":"한국어","notes_en":"English"})";
  EXPECT_EQ((*update::check_update("0", root))["notes"], "한국어");
}

TEST(UpdateCheckLimits, NoServerFailsBeforeAnAnswer) {
  std::string root;
  {
    http_fake gone(json_reply("{}"));
    root = gone.root();
  }
  auto checked = update::check_update("0", root);
  ASSERT_FALSE(checked);
  expect_client_text(checked.error());
}

// The real limit: a host that says nothing for longer than 8 s.
TEST(UpdateCheckLimits, EightSecondsOfSilenceFail) {
  http_fake silent(http_reply{200, "application/json", "{}", std::chrono::milliseconds(8600)});
  const auto started = std::chrono::steady_clock::now();
  auto checked = update::check_update("0", silent.root());
  ASSERT_FALSE(checked);
  expect_client_text(checked.error());
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(7900));
}

}  // namespace
}  // namespace corvane
