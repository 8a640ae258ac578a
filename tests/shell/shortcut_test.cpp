#include "lib/shortcut.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(shortcut, candidates_in_order_of_preference) {
  auto c = shortcut_candidates();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].accelerator, "<Alt>space");
  EXPECT_EQ(c[0].label, "Alt + Space");
  EXPECT_EQ(c[1].accelerator, "<Alt><Shift>space");
  EXPECT_EQ(c[1].label, "Alt + Shift + Space");
  EXPECT_EQ(c[2].accelerator, "<Ctrl><Alt>n");
  EXPECT_EQ(c[2].label, "Ctrl + Alt + N");
}

TEST(shortcut, only_our_accelerators_match) {
  EXPECT_EQ(match_shortcut("<Alt><Shift>space")->label, "Alt + Shift + Space");
  EXPECT_FALSE(match_shortcut("<Ctrl>space"));
  EXPECT_FALSE(match_shortcut(""));
}

}  // namespace
}  // namespace corvane
