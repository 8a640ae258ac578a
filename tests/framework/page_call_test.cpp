// The script that carries a reply to the page must hold it as data whatever it contains.
#include <gtest/gtest.h>

#include "framework/testing.hpp"

namespace corvane::framework {
namespace {

using nlohmann::json;

TEST(page_call, holds_any_reply_as_one_ascii_string_literal) {
  const std::vector<std::string> hostile = {
      "</script><script>alert(1)</script>", "\"); alert(1); (\"", "'); alert(1); ('", "\u2028\u2029",
      "back\\slash", "`${alert(1)}`", std::string("nul\0byte", 8), "\xff\xfe broken utf-8"};
  for (const auto& text : hostile) {
    json message = {{"kind", "reply"}, {"id", 7}, {"ok", true}, {"value", text}};
    std::string script = testing::page_call_text(message);
    const std::string head = "__CORVANE_IN__(", tail = ");";
    ASSERT_TRUE(script.starts_with(head) && script.ends_with(tail)) << script;
    std::string literal = script.substr(head.size(), script.size() - head.size() - tail.size());
    // Pure printable ASCII: no line terminators, nothing JavaScript reads differently from JSON.
    for (unsigned char c : literal) {
      ASSERT_TRUE(c >= 0x20 && c < 0x7f) << script;
    }
    // One string literal: its only unescaped quotes are the two at its ends.
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
      if (literal[i] == '"') {
        ASSERT_EQ(literal[i - 1], '\\') << script;
      }
    }
    // Reading it back yields the message itself (broken UTF-8 replaced, not dropped).
    json inner = json::parse(json::parse(literal).get<std::string>());
    if (text.starts_with("\xff")) EXPECT_EQ(inner["value"], "\xef\xbf\xbd\xef\xbf\xbd broken utf-8");
    else EXPECT_EQ(inner, message);
  }
}

}  // namespace
}  // namespace corvane::framework
