/*
 * Checks the short label time_label gives a moment relative to a fixed "now", in Korean and in
 * English. The label follows the local calendar day, not the hours elapsed, and the language comes
 * from the shared ui_english flag.
 */
#include "base/time_label.hpp"

#include <gtest/gtest.h>

#include "tests/support/clock_fixture.hpp"

namespace corvane {
namespace {

using namespace testing;

TEST(TimeLabel, TodayYesterdayAndOtherDaysInLocalTime) {
  local_clock clock;
  const auto now = kst(2024y / March / 15, 10h, 30min);
  struct row { const char* name; system_clock::time_point when; bool prefix; const char* ko; const char* en; };
  // With now at 10:30 on the 15th, 00:00 on the 14th is 34.5 hours back and still "Yesterday",
  // while 23:00 on the 13th, only an hour earlier, gets a date.
  const row rows[] = {
      {"earlier today", kst(2024y / March / 15, 9h, 5min), true, "오늘 09:05", "Today 09:05"},
      {"today without prefix", kst(2024y / March / 15, 9h, 5min), false, "09:05", "09:05"},
      {"just after local midnight", kst(2024y / March / 15, 0h, 10min), true, "오늘 00:10", "Today 00:10"},
      {"yesterday late", kst(2024y / March / 14, 23h, 59min), true, "어제", "Yesterday"},
      {"yesterday early", kst(2024y / March / 14, 0h), true, "어제", "Yesterday"},
      {"two days ago", kst(2024y / March / 13, 23h), true, "03/13", "03/13"},
      {"later today", kst(2024y / March / 15, 22h), true, "오늘 22:00", "Today 22:00"},
      {"tomorrow", kst(2024y / March / 16, 8h), true, "03/16", "03/16"},
  };
  for (const auto& r : rows) {
    // The flag outlives the call, so it is set before each label.
    ui_english.store(false);
    EXPECT_EQ(time_label(r.when, r.prefix, now), r.ko) << r.name;
    ui_english.store(true);
    EXPECT_EQ(time_label(r.when, r.prefix, now), r.en) << r.name;
  }
}

TEST(TimeLabel, YesterdayAcrossAYearBoundary) {
  local_clock clock;
  // Only 70 minutes apart, yet the day, month and year all differ.
  EXPECT_EQ(time_label(kst(2023y / December / 31, 23h), true, kst(2024y / January / 1, 0h, 10min)), "어제");
  EXPECT_EQ(time_label(kst(2024y / February / 29, 12h), true, kst(2024y / March / 1, 1h)), "어제");
}

}  // namespace
}  // namespace corvane
