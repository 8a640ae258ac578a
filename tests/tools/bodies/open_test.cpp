/*
 * Drives open_target with a fake opener that records each request and gives a preset answer, so
 * nothing is really opened. The checks have a fixed order: the form of an address, then whether
 * the application is ready, then the opener itself. A refusal at either check must leave both
 * records empty, and an error from the opener becomes the error of the call.
 */
#include "tools/bodies/open.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

// The lambdas hold this, so the fake must stay in place for as long as its calls are used. Left
// alone, answer means success, because a default std::expected<void, ...> holds a value.
struct fake_opener {
  std::vector<std::string> paths, addresses;
  std::expected<void, std::string> answer;
  OpenerCalls calls() {
    return {[this](const std::filesystem::path& p) -> std::expected<void, std::string> {
              paths.push_back(p.native());
              return answer;
            },
            [this](std::string_view a) -> std::expected<void, std::string> {
              addresses.emplace_back(a);
              return answer;
            }};
  }
};

std::string outcome_text(const ToolOutcome& outcome) { return outcome.content.at(0).at("text"); }

TEST(OpenTarget, WebAddressesMustBeHttpOrHttpsExactly) {
  for (const char* address : {"HTTP://example.com", "ftp://example.com", "file:///etc/passwd", "example.com", ""}) {
    fake_opener opener;
    auto result = open_target(true, address, true, opener.calls());
    ASSERT_FALSE(result) << address;
    EXPECT_EQ(result.error(), "http(s) 주소만 열 수 있어요.") << address;
    EXPECT_TRUE(opener.addresses.empty());
  }
}

TEST(OpenTarget, OpensAnAddressInTheBrowser) {
  fake_opener opener;
  auto result = open_target(true, "https://example.com/a?b=1", true, opener.calls());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok);
  EXPECT_EQ(outcome_text(*result), "열었어요: https://example.com/a?b=1");
  EXPECT_EQ(opener.addresses, std::vector<std::string>{"https://example.com/a?b=1"});
  EXPECT_TRUE(opener.paths.empty());
}

TEST(OpenTarget, OpensAPathAsAFileEvenWhenItLooksLikeAnAddress) {
  fake_opener opener;
  // The third argument decides between path and address; the text is not inspected for a path.
  auto result = open_target(true, "https://example.com", false, opener.calls());
  ASSERT_TRUE(result);
  EXPECT_EQ(opener.paths, std::vector<std::string>{"https://example.com"});
  EXPECT_TRUE(opener.addresses.empty());
}

TEST(OpenTarget, NeedsTheApplicationAfterTheAddressCheck) {
  fake_opener opener;
  // Both refusals apply here and the address one wins; the next two calls get past it and meet the
  // readiness error.
  EXPECT_EQ(open_target(false, "ftp://x", true, opener.calls()).error(), "http(s) 주소만 열 수 있어요.");
  EXPECT_EQ(open_target(false, "https://x", true, opener.calls()).error(), "앱이 아직 준비되지 않았어요");
  EXPECT_EQ(open_target(false, "/tmp", false, opener.calls()).error(), "앱이 아직 준비되지 않았어요");
  EXPECT_TRUE(opener.paths.empty() && opener.addresses.empty());
}

TEST(OpenTarget, TheOpenersErrorFailsTheCall) {
  fake_opener opener;
  opener.answer = std::unexpected(std::string("그런 파일이나 폴더가 없어요: /nope"));
  auto result = open_target(true, "/nope", false, opener.calls());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "그런 파일이나 폴더가 없어요: /nope");
}

}  // namespace
}  // namespace corvane
