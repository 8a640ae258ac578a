// The helper process answers a GET exactly as the GET in process does: the same status, bytes,
// cap and failures, whatever the body holds.
#include <gtest/gtest.h>

#include "../support/http_fake.hpp"
#include "services/http/http_get.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::http_fake;
using testing::http_reply;

struct helper_case {
  const char* name;
  http_reply reply;
  http::get_options options;
  bool no_server = false;
};

class HttpHelper : public ::testing::TestWithParam<helper_case> {
 protected:
  void TearDown() override { http::fetch_in_helper({}); }
};

// Cover art: every byte value, a NUL and a line break among them.
std::string every_byte() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes + bytes;
}

TEST_P(HttpHelper, AnswersAsTheGetInProcess) {
  const auto& c = GetParam();
  std::string root;
  std::optional<http_fake> server;
  if (c.no_server) {
    http_fake gone(c.reply);
    root = gone.root();
  } else {
    server.emplace(c.reply);
    root = server->root();
  }
  const std::string url = root + "thing?q=%EC%9D%8C%EC%95%85";
  auto here = http::get_here(url, c.options);
  http::fetch_in_helper(CORVANE_BINARY_DIR "/corvane");
  auto helped = http::get(url, c.options);

  ASSERT_EQ(here.has_value(), helped.has_value()) << (here ? helped.error().text : here.error().text);
  if (here) {
    EXPECT_EQ(helped->status, here->status);
    EXPECT_EQ(helped->body_too_large, here->body_too_large);
    EXPECT_EQ(helped->body, here->body);
  } else {
    EXPECT_EQ(helped.error().answered, here.error().answered);
    // libcurl's text names the port and the milliseconds it took; its start is what is stable.
    EXPECT_EQ(helped.error().text.substr(0, 20), here.error().text.substr(0, 20)) << helped.error().text;
  }
  if (server) {
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, requests[0].target);
    const auto agent = [](const testing::http_request& r) {
      auto found = r.headers.find("user-agent");
      return found == r.headers.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(agent(requests[1]), agent(requests[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, HttpHelper,
    ::testing::Values(
        helper_case{"binary_body", http_reply{200, "image/jpeg", every_byte()}, {.user_agent = "Corvane"}},
        helper_case{"empty_body", http_reply{200, "text/plain", ""}, {}},
        helper_case{"error_status", http_reply{404, "text/html", "<h1>none</h1>"}, {}},
        helper_case{"body_over_the_cap", http_reply{200, "text/plain", std::string(5000, 'x')}, {.max_body = 4096}},
        helper_case{"no_server", http_reply{}, {.timeout = 3s}, true},
        helper_case{"time_out", http_reply{200, "text/plain", "late", 3s}, {.timeout = 500ms}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
