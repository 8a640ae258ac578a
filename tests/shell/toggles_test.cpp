#include "shell/hover/toggles.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::hover {
namespace {

using mend = toggle_judge::mend;

std::string name(mend m) {
  switch (m) {
    case mend::none: return "none";
    case mend::take_keyboard: return "take_keyboard";
    case mend::release_keyboard: return "release_keyboard";
  }
  return "?";
}

// One toggle judged, then answered by the page with what it shows.
TEST(ToggleJudge, MendsAJudgementThePageBelies) {
  struct row {
    const char* what;
    bool asked;
    bool shown, folded;
    mend expected;
  };
  const std::vector<row> rows = {
      // The page folded and had not yet said so when a launch came: taken for a fold, the
      // toggle opened the island, which must take the keyboard now.
      {"judged a fold on a report still on its way, the page opened", false, true, false, mend::take_keyboard},
      {"judged an opening, the page folded away", true, false, true, mend::release_keyboard},
      {"judged an opening, the page folded to a pill", true, true, true, mend::release_keyboard},
      {"judged an opening, the page opened", true, true, false, mend::none},
      {"judged a fold, the page folded away", false, false, true, mend::none},
      {"judged a fold, the page folded to a pill", false, true, true, mend::none},
  };
  for (const auto& r : rows) {
    toggle_judge judge;
    const auto n = judge.judged(r.asked);
    const auto got = judge.answered(n, r.shown, r.folded);
    EXPECT_EQ(got, r.expected) << r.what << ": expected " << name(r.expected) << ", got " << name(got);
  }
}

// Each toggle is answered once, by its own number, in the order the page heard them.
TEST(ToggleJudge, AnswersGoToTheirOwnToggle) {
  toggle_judge judge;
  const auto first = judge.judged(false);
  const auto second = judge.judged(true);
  EXPECT_NE(first, second);
  // The first one's answer says the page opened; the second's that it folded again.
  EXPECT_EQ(judge.answered(first, true, false), mend::take_keyboard);
  EXPECT_EQ(judge.answered(second, false, true), mend::release_keyboard);
  // Answered already, or never judged: nothing to mend.
  EXPECT_EQ(judge.answered(second, true, false), mend::none);
  EXPECT_EQ(judge.answered(second + 7, true, false), mend::none);
  EXPECT_EQ(judge.answered(0, true, false), mend::none);

  // An answer to a later toggle means the earlier ones get none: one that comes after all
  // the same mends nothing.
  const auto third = judge.judged(false);
  const auto fourth = judge.judged(false);
  EXPECT_EQ(judge.answered(fourth, true, false), mend::take_keyboard);
  EXPECT_EQ(judge.answered(third, true, false), mend::none);
}

// Two launches at once on the open island are both judged folds; the page folds for the first
// and opens for the second. The fold lets go of the keyboard after the second launch was judged,
// so the opening takes it again, whether or not that launch had asked for it.
TEST(ToggleJudge, AnOpeningAnsweredAfterALetGoTakesTheKeyboardAgain) {
  for (const bool second_asked : {false, true}) {
    toggle_judge judge;
    const auto fold = judge.judged(false);
    const auto open = judge.judged(second_asked);
    EXPECT_EQ(judge.answered(fold, true, true), mend::none);
    judge.released();
    EXPECT_EQ(judge.answered(open, true, false), mend::take_keyboard) << "second launch asked: " << second_asked;
  }
  // A let-go before the launch was judged is none of its business.
  toggle_judge judge;
  judge.released();
  EXPECT_EQ(judge.answered(judge.judged(true), true, false), mend::none);
}

// The keyboard that comes while the latest toggle's opening is on its way to the page is the
// opening's; once the page has answered, or when the latest toggle asked nothing, it is not.
TEST(ToggleJudge, AnOpeningIsPendingUntilThePageAnswersIt) {
  toggle_judge judge;
  EXPECT_FALSE(judge.opening_pending());
  const auto opening = judge.judged(true);
  EXPECT_TRUE(judge.opening_pending());
  (void)judge.answered(opening, true, false);
  EXPECT_FALSE(judge.opening_pending());
  (void)judge.judged(true);
  (void)judge.judged(false);
  EXPECT_FALSE(judge.opening_pending()) << "a later fold ends the opening before it";
}

// A launch the moment the one before folded (or opened) the island goes the other way, whatever
// the page last reported: the page answers in order, and its report of that fold can still be on
// its way. Once the page has answered every toggle, or from a page that never answered one, the
// judge has nothing to say and the page's report holds.
TEST(ToggleJudge, TheNextToggleUndoesTheOneNotAnsweredYet) {
  toggle_judge judge;
  EXPECT_EQ(judge.next_opens(), std::nullopt) << "no toggle yet";
  const auto first = judge.judged(true);
  EXPECT_EQ(judge.next_opens(), std::nullopt) << "a page that has answered nothing yet";
  (void)judge.answered(first, true, false);
  EXPECT_EQ(judge.next_opens(), std::nullopt) << "every toggle answered";

  const auto fold = judge.judged(false);
  EXPECT_EQ(judge.next_opens(), true) << "a fold on its way: the next toggle opens";
  const auto open = judge.judged(true);
  EXPECT_EQ(judge.next_opens(), false) << "an opening on its way: the next toggle folds";
  // The fold's report comes after the opening was judged: the opening keeps the keyboard.
  EXPECT_EQ(judge.answered(fold, false, true), mend::none);
  EXPECT_TRUE(judge.opening_pending());
  EXPECT_EQ(judge.answered(open, true, false), mend::none);
  EXPECT_EQ(judge.next_opens(), std::nullopt);
}

// A page that never answers leaves the judge with the latest toggles only, still answerable.
TEST(ToggleJudge, AnUnansweringPageLeavesTheLatestToggles) {
  toggle_judge judge;
  std::uint64_t n = 0;
  for (int i = 0; i < 10000; ++i) n = judge.judged(true);
  EXPECT_EQ(judge.answered(n, false, true), mend::release_keyboard);
}

}  // namespace
}  // namespace corvane::hover
