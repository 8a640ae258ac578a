#include <gtest/gtest.h>

#include <algorithm>

#include "agent/turn.hpp"
#include "base/lang.hpp"

namespace corvane {
namespace {

TEST(WithPastTurns, QuotesTheLastFourWithAnswersCutAt600Characters) {
  EXPECT_EQ(with_past_turns({}), "");
  std::vector<PastTurn> turns;
  for (int i = 1; i <= 6; ++i) turns.push_back({"q" + std::to_string(i), "a" + std::to_string(i)});
  std::string long_answer;
  for (int i = 0; i < 700; ++i) long_answer += "가";
  turns[5].answer = long_answer;
  std::string expected = "앞선 대화 (참고만):\n[질문] q3\n[답] a3\n[질문] q4\n[답] a4\n[질문] q5\n[답] a5\n[질문] q6\n[답] ";
  for (int i = 0; i < 600; ++i) expected += "가";
  EXPECT_EQ(with_past_turns(turns), expected + "\n\n지금 질문: ");
}

std::vector<PastTurn> numbered_turns(int first, int last) {
  std::vector<PastTurn> out;
  for (int i = first; i <= last; ++i) out.push_back({"q" + std::to_string(i), "a" + std::to_string(i)});
  return out;
}

// A session keeps what a fresh agent is told of, and so tells it the same as when it kept all.
TEST(RememberTurn, KeepsTheTurnsThatAreQuotedAndNoMore) {
  struct row {
    const char* name;
    int kept_before;  // turns 1..kept_before already in the list
  };
  const row rows[] = {{"an empty list", 0}, {"one short of the bound", 3}, {"at the bound", 4},
                      {"a list longer than the bound", 9}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto turns = numbered_turns(1, r.kept_before);
    const int added = r.kept_before + 1;
    remember_turn(turns, {"q" + std::to_string(added), "a" + std::to_string(added)});
    const int first = std::max(1, added - int(quoted_turns) + 1);
    std::vector<std::string> questions, expected;
    for (const auto& t : turns) questions.push_back(t.question);
    for (int i = first; i <= added; ++i) expected.push_back("q" + std::to_string(i));
    EXPECT_EQ(questions, expected);
    EXPECT_EQ(with_past_turns(turns), with_past_turns(numbered_turns(1, added)));
  }
}

// Without user folders the folder line is left out, not left empty.
TEST(ContextBlock, NamesDayTimeFoldersAndReplyLanguage) {
  std::tm sunday{};
  sunday.tm_year = 2026 - 1900;
  sunday.tm_mon = 11;
  sunday.tm_mday = 13;
  sunday.tm_wday = 0;
  sunday.tm_hour = 9;
  sunday.tm_min = 5;
  std::vector<std::filesystem::path> folders = {"/home/u/Documents", "/home/u/dev"};
  EXPECT_EQ(context_block(sunday, folders),
            "지금: 2026-12-13 (일) 09:05\n사용자 폴더: /home/u/Documents, /home/u/dev\n답 언어: 한국어 (사용자가 다른 언어로 물으면 그 언어로)");
  ui_english = true;
  sunday.tm_wday = 6;
  EXPECT_EQ(context_block(sunday, {}),
            "지금: 2026-12-13 (토) 09:05\nReply language: English (if the user writes in another language, "
            "reply in that language). Tool results may be in Korean; translate them in your reply.");
  ui_english = false;
}

TEST(WonRate, OutOfRangeOrMissingIs1400) {
  EXPECT_EQ(won_rate(std::nullopt), 1400);
  EXPECT_EQ(won_rate(499), 1400);
  EXPECT_EQ(won_rate(5001), 1400);
  EXPECT_EQ(won_rate(500), 500);
  EXPECT_EQ(won_rate(5000), 5000);
}

TEST(CliFailureDebugForm, QuotesTheText) {
  EXPECT_EQ(debug_form({CliFailure::Kind::Auth, "a \"b\""}), "Auth(\"a \\\"b\\\"\")");
}

}  // namespace
}  // namespace corvane
