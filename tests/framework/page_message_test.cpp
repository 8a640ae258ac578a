#include "framework/page_message.hpp"

#include <gtest/gtest.h>

namespace corvane::framework {
namespace {

// What the bridge takes from the page: an invoke with an integer id and a string command;
// everything else is dropped unanswered, and nothing the page sends may throw.
TEST(page_message, reads_invokes_and_drops_everything_else) {
  struct Row {
    const char* name;
    const char* text;
    bool read;
  };
  const Row rows[] = {
      {"invoke", R"({"kind":"invoke","id":1,"cmd":"ask","args":{"text":"x"}})", true},
      {"no args", R"({"kind":"invoke","id":2,"cmd":"list_todos"})", true},
      {"kind a number", R"({"kind":5,"cmd":""})", false},
      {"kind an object", R"({"kind":{"a":1},"id":1,"cmd":"x"})", false},
      {"kind missing", R"({"id":1,"cmd":"x"})", false},
      {"another kind", R"({"kind":"reply","id":1,"cmd":"x"})", false},
      {"id a string", R"({"kind":"invoke","id":"1","cmd":"x"})", false},
      {"cmd a number", R"({"kind":"invoke","id":1,"cmd":3})", false},
      {"two ids", R"({"kind":"invoke","id":1,"id":2,"cmd":"x"})", false},
      {"no object", R"(["invoke",1,"x"])", false},
      {"no JSON", "invoke", false},
  };
  for (const auto& row : rows) EXPECT_EQ(read_page_message(row.text).has_value(), row.read) << row.name;
}

// The key is read as given when it is a string; anything else reads as no key, which the bridge
// refuses, never as a message that cannot be read (a frame's refusal is logged).
TEST(page_message, reads_the_key_only_as_a_string) {
  struct Row {
    const char* name;
    const char* text;
    const char* key;
  };
  const Row rows[] = {
      {"a key", R"({"kind":"invoke","key":"0f3a","id":1,"cmd":"x"})", "0f3a"},
      {"no key", R"({"kind":"invoke","id":1,"cmd":"x"})", ""},
      {"a number", R"({"kind":"invoke","key":15,"id":1,"cmd":"x"})", ""},
      {"an object", R"({"kind":"invoke","key":{"k":"0f3a"},"id":1,"cmd":"x"})", ""},
  };
  for (const auto& row : rows) {
    auto message = read_page_message(row.text);
    ASSERT_TRUE(message) << row.name;
    EXPECT_EQ(message->key, row.key) << row.name;
  }
  EXPECT_FALSE(read_page_message(R"({"kind":"invoke","key":"a","key":"b","id":1,"cmd":"x"})")) << "two keys";
}

TEST(page_message, keeps_the_path_to_a_member_repeated_inside_the_arguments) {
  auto message = read_page_message(R"({"kind":"invoke","id":7,"cmd":"set_hit_rect","args":{"rect":{"x":1,"x":2}}})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->id, 7);
  EXPECT_EQ(message->cmd, "set_hit_rect");
  EXPECT_EQ(message->repeated_in_args, (std::vector<std::string>{"rect", "x"}));
}

}  // namespace
}  // namespace corvane::framework
