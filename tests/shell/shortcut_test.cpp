#include "shell/shortcut.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using mod = framework::shortcut::modifier;

TEST(shortcut, candidates_in_order_of_preference) {
  auto c = shortcut_candidates();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].modifiers, unsigned(mod::alt));
  EXPECT_EQ(c[0].key, "Space");
  EXPECT_EQ(c[0].label, "Alt + Space");
  EXPECT_EQ(c[1].modifiers, unsigned(mod::alt | mod::shift));
  EXPECT_EQ(c[1].label, "Alt + Shift + Space");
  EXPECT_EQ(c[2].modifiers, unsigned(mod::control | mod::alt));
  EXPECT_EQ(c[2].key, "KeyN");
  EXPECT_EQ(c[2].label, "Ctrl + Alt + N");
}

TEST(shortcut, matches_key_and_exact_modifiers) {
  EXPECT_EQ(match_shortcut(mod::alt | mod::shift, "Space")->label, "Alt + Shift + Space");
  EXPECT_EQ(match_shortcut(mod::alt | 64, "Space")->label, "Alt + Space");  // other bits ignored
  EXPECT_FALSE(match_shortcut(mod::control, "Space"));
  EXPECT_FALSE(match_shortcut(mod::alt | mod::super, "Space"));
  EXPECT_FALSE(match_shortcut(mod::alt, "KeyN"));
}

}  // namespace
}  // namespace corvane
