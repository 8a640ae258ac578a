// A reply travels to the page as the one string argument of an unchanging script: whatever it
// holds, it must arrive as the same data and never as script.
#include <glib.h>
#include <gtest/gtest.h>

#include "framework/testing.hpp"

namespace corvane::framework {
namespace {

using nlohmann::json;

TEST(page_call, holds_any_reply_as_valid_utf8_json_text) {
  const std::vector<std::string> hostile = {
      "</script><script>alert(1)</script>", "\"); alert(1); (\"", "'); alert(1); ('", "\u2028\u2029",
      "back\\slash", "`${alert(1)}`", std::string("nul\0byte", 8), "\xff\xfe broken utf-8"};
  for (const auto& text : hostile) {
    json message = {{"kind", "reply"}, {"id", 7}, {"ok", true}, {"value", text}};
    std::string carried = testing::page_call_text(message);
    // A GVariant string: valid UTF-8 with no NUL inside, or the call would not be made at all.
    ASSERT_TRUE(g_utf8_validate(carried.data(), static_cast<gssize>(carried.size()), nullptr)) << carried;
    ASSERT_EQ(carried.find('\0'), std::string::npos) << carried;
    // Reading it back yields the message itself (broken UTF-8 replaced, not dropped).
    json inner = json::parse(carried);
    if (text.starts_with("\xff")) EXPECT_EQ(inner["value"], "\xef\xbf\xbd\xef\xbf\xbd broken utf-8");
    else EXPECT_EQ(inner, message);
  }
}

}  // namespace
}  // namespace corvane::framework
