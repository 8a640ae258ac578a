/*
 * Checks how reminder text and timer minutes become due times, along with labels, ids, saturating
 * arithmetic and the JSON form. The due-time tables pass the current time in explicitly, so they
 * do not depend on the real clock, and a berlin_time object sets the zone that local times are
 * read in. Expected instants are built by utc_ms, cet and cest, which apply the UTC offset by hand
 * rather than ask the code under test. Two pieces of state outlive a test: ui_english, which is
 * put back, and the id counter, which is compared by difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/scheduler/ids.hpp"
#include "services/scheduler/local_time.hpp"
#include "services/scheduler/reminder.hpp"
#include "tz.hpp"

namespace corvane {
namespace {

// Reads the fields as UTC, so the helpers below get Berlin instants by subtracting the zone's
// offset.
std::int64_t utc_ms(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  return wall_seconds({y, mo, d, h, mi, s}) * 1000;
}
// Berlin wall time in winter (UTC+1) and summer (UTC+2).
std::int64_t cet(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  // One hour back: 18:30 in winter Berlin is 17:30 UTC.
  return utc_ms(y, mo, d, h, mi, s) - 3600'000;
}
std::int64_t cest(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  // Two hours back: 12:00 in summer Berlin is 10:00 UTC.
  return utc_ms(y, mo, d, h, mi, s) - 7200'000;
}

struct time_case {
  const char* name;
  const char* at;
  std::int64_t now;
  std::optional<std::int64_t> due;  // none: refused
};

// The zone object is a member, so it is in place before the test body runs and lasts until the
// test ends.
class ReminderTime : public ::testing::TestWithParam<time_case> {
  testing::berlin_time zone;
};

// A row without a due time must be refused with the one fixed message, whatever the reason; the
// other rows must hit the due time to the millisecond.
TEST_P(ReminderTime, ReadsTheTextAgainstTheClock) {
  const auto& c = GetParam();
  auto made = new_reminder(c.at, "", c.now);
  if (!c.due) {
    ASSERT_FALSE(made) << made->atMs;
    EXPECT_EQ(made.error(), "시각을 못 알아들었어요. \"18:30\"처럼 알려 주세요.");
    return;
  }
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->atMs, *c.due);
  // A due time already past leaves a total of 0, not a negative one. For "18:30" read at 18:30:20
  // the total is 86'380'000 ms, which is 20 seconds short of a day.
  EXPECT_EQ(made->totalMs, std::max<std::int64_t>(0, *c.due - c.now));
  EXPECT_EQ(made->kind, "reminder");
}

// Twenty seconds past 18:30, so a bare "18:30" has just gone by and must move to the next day.
const std::int64_t evening = cet(2025, 3, 1, 18, 30, 20);

// A bare time must lie strictly after now, or it means tomorrow; a full date is kept even when
// past. An offset is subtracted to get UTC, so 18:30:00.25-01:30 is 20:00 plus 250 ms. A local
// time that the clock change skips or repeats is refused, also when it is reached by rolling over:
// "02:30" asked at 02:45 on 29 March lands in the gap of the 30th. "03:30" asked at 01:00 on the
// 30th is 90 minutes away, not 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReminderTime,
    ::testing::Values(
        // clock times
        time_case{"just_past_means_tomorrow", "18:30", evening, cet(2025, 3, 2, 18, 30)},
        time_case{"a_second_before_means_today", "18:30", cet(2025, 3, 1, 18, 29, 59), cet(2025, 3, 1, 18, 30)},
        time_case{"exactly_now_means_tomorrow", "18:30", cet(2025, 3, 1, 18, 30), cet(2025, 3, 2, 18, 30)},
        time_case{"trimmed", " \t18:30\u3000", cet(2025, 3, 1, 9, 0), cet(2025, 3, 1, 18, 30)},
        time_case{"one_digit_hour", "9:05", cet(2025, 3, 1, 8, 0), cet(2025, 3, 1, 9, 5)},
        time_case{"across_the_year_end", "00:10", cet(2025, 12, 31, 23, 0), cet(2026, 1, 1, 0, 10)},
        // local date-times
        time_case{"date_blank_time", "2025-03-04 07:15", evening, cet(2025, 3, 4, 7, 15)},
        time_case{"date_t_time", "2025-03-04T07:15", evening, cet(2025, 3, 4, 7, 15)},
        time_case{"date_t_seconds_is_local", "2025-03-01T18:30:00", evening, cet(2025, 3, 1, 18, 30)},
        time_case{"summer_date", "2025-07-01 12:00", evening, cest(2025, 7, 1, 12, 0)},
        time_case{"past_date_kept", "2025-02-01T10:00", evening, cet(2025, 2, 1, 10, 0)},
        // RFC 3339
        time_case{"offset", "2025-03-01T18:30:00+09:00", evening, utc_ms(2025, 3, 1, 9, 30)},
        time_case{"zulu_with_blank", "2025-03-01 18:30:00Z", evening, utc_ms(2025, 3, 1, 18, 30)},
        time_case{"lower_t_fraction_negative", "2025-03-01t18:30:00.25-01:30", evening,
                  utc_ms(2025, 3, 1, 20, 0) + 250},
        // daylight saving: 02:30 is skipped on 30 March and repeated on 26 October
        time_case{"gap", "2025-03-30 02:30", evening, std::nullopt},
        time_case{"repeat", "2025-10-26T02:30", evening, std::nullopt},
        time_case{"next_day_into_the_gap", "02:30", cet(2025, 3, 29, 2, 45), std::nullopt},
        time_case{"today_in_the_repeat", "02:30", cest(2025, 10, 26, 1, 0), std::nullopt},
        time_case{"hour_after_the_gap", "03:30", cet(2025, 3, 30, 1, 0), cest(2025, 3, 30, 3, 30)},
        // refused
        time_case{"seconds_without_date", "18:30:00", evening, std::nullopt},
        time_case{"hour_25", "25:00", evening, std::nullopt},
        time_case{"february_30", "2025-02-30 10:00", evening, std::nullopt},
        time_case{"date_only", "2025-03-01", evening, std::nullopt},
        time_case{"rfc_without_offset_or_t", "2025-03-01 18:30:00", evening, std::nullopt},
        time_case{"empty", "   ", evening, std::nullopt},
        time_case{"words", "tomorrow", evening, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The default label is stored as text when the item is made, so the reminder created in English
// keeps "Reminder" after the language goes back. A label of blanks or a newline counts as empty,
// and other labels are trimmed.
TEST(ReminderLabels, BlankLabelsFollowTheLanguageAtCreation) {
  testing::berlin_time zone;
  EXPECT_EQ(new_reminder("18:30", "  ", evening)->label, "알림");
  EXPECT_EQ(new_timer(5, "", evening)->label, "타이머");
  ui_english = true;
  auto reminder = new_reminder("18:30", "", evening);
  EXPECT_EQ(reminder->label, "Reminder");
  EXPECT_EQ(new_timer(5, "\n", evening)->label, "Timer");
  EXPECT_EQ(new_timer(5, "  tea ", evening)->label, "tea");
  // The flag is global; it is reset so that later tests see Korean defaults again.
  ui_english = false;
  EXPECT_EQ(reminder->label, "Reminder");
}

struct timer_case {
  const char* name;
  double minutes;
  std::optional<std::int64_t> total;
};

class TimerMinutes : public ::testing::TestWithParam<timer_case> {};

// The due time is always now plus the total, and fractions of a minute count: 2.5 minutes is
// 150'000 ms.
TEST_P(TimerMinutes, RangeAndRounding) {
  const auto& c = GetParam();
  const std::int64_t now = 1'700'000'000'000;
  auto made = new_timer(c.minutes, "x", now);
  if (!c.total) {
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "1분에서 24시간 사이로 알려 주세요.");
    return;
  }
  ASSERT_TRUE(made);
  EXPECT_EQ(made->totalMs, *c.total);
  EXPECT_EQ(made->atMs, now + *c.total);
  EXPECT_EQ(made->kind, "timer");
}

// 1440 minutes is still accepted and 1440.01 is not. NaN has its own row because every ordered
// comparison with it is false, so a check of the form "below or above the limit" would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerMinutes,
    ::testing::Values(timer_case{"one_day", 1440, 86'400'000}, timer_case{"half", 0.5, 30'000},
                      timer_case{"two_and_a_half", 2.5, 150'000},
                      timer_case{"over_a_day", 1440.01, std::nullopt}, timer_case{"zero", 0, std::nullopt},
                      timer_case{"negative", -3, std::nullopt},
                      timer_case{"nan", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                      timer_case{"infinity", std::numeric_limits<double>::infinity(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Timers, reminders and new_item_id() draw from one counter. The two refused calls sit between
// first and second, so a difference of exactly 1 shows that they used no number.
TEST(ReminderIds, RefusalsUseNoNumberAndTheCounterIsShared) {
  testing::berlin_time zone;
  auto first = new_timer(1, "", evening);
  ASSERT_FALSE(new_timer(0, "", evening));
  ASSERT_FALSE(new_reminder("nope", "", evening));
  auto second = new_reminder("18:30", "", evening);
  // Takes the digits after the first '-', which is where the counter stands in an id.
  auto counter = [](const std::string& id) { return std::stoull(id.substr(id.find('-') + 1)); };
  ASSERT_TRUE(first->id.starts_with('r'));
  EXPECT_EQ(counter(second->id), counter(first->id) + 1);
  EXPECT_EQ(counter(new_item_id()), counter(second->id) + 1);
}

// Out-of-range input has to be clamped before it becomes an integer: converting a too large
// double, or overflowing a signed addition, is undefined in C++.
TEST(ReminderArithmetic, ExtensionsHoldAtTheLimits) {
  using limits = std::numeric_limits<std::int64_t>;
  EXPECT_EQ(minutes_to_ms(5), 300'000);
  EXPECT_EQ(minutes_to_ms(-10), -600'000);
  // 0.00001 minutes is 0.6 ms, which becomes 0.
  EXPECT_EQ(minutes_to_ms(0.00001), 0);  // cut toward zero
  EXPECT_EQ(minutes_to_ms(std::nan("")), 0);
  EXPECT_EQ(minutes_to_ms(1e300), limits::max());
  EXPECT_EQ(minutes_to_ms(-1e300), limits::min());
  EXPECT_EQ(saturating_add(limits::max() - 5, 300'000), limits::max());
  EXPECT_EQ(saturating_add(limits::min() + 5, -300'000), limits::min());
  EXPECT_EQ(saturating_add(10, -20), -10);
}

// The record stores 06:05 UTC, while the text must show the Berlin wall time 07:05.
TEST(ReminderText, ToolAnswerNamesLocalTimeAndLabel) {
  testing::berlin_time zone;
  Reminder r{"r1-1", "물 마시기", "timer", cet(2025, 3, 4, 7, 5), 0};
  EXPECT_EQ(reminder_tool_text(r), "03/04 07:05에 '물 마시기' 알려 줄게요.");
}

TEST(ReminderJson, KeysInFieldOrderAndAllRequiredOnRead) {
  Reminder r{"r5-2", "a\"b", "reminder", -5, 0};
  // atMs comes second in the text although it is the fourth value in the initializer above. The
  // default nlohmann::json sorts its keys, so this order needs a type that keeps insertion order.
  EXPECT_EQ(reminder_json(r).dump(), R"({"id":"r5-2","atMs":-5,"label":"a\"b","kind":"reminder","totalMs":0})");
  EXPECT_EQ(read_reminder(nlohmann::json::parse(reminder_json(r).dump())), r);
  auto extra = nlohmann::json::parse(R"({"id":"x","atMs":1,"label":"l","kind":"timer","totalMs":2,"more":true})");
  // Unknown keys are ignored on read, while the loop below shows that each of the five known ones
  // is required.
  EXPECT_TRUE(read_reminder(extra));
  for (const char* key : {"id", "atMs", "label", "kind", "totalMs"}) {
    // Works on a fresh copy each time, so exactly one key is missing per check.
    auto missing = extra;
    missing.erase(key);
    EXPECT_FALSE(read_reminder(missing)) << key;
  }
  extra["atMs"] = 1.5;
  EXPECT_FALSE(read_reminder(extra));
  // This is an integer, but it does not fit the signed 64-bit field, so it is refused instead of
  // wrapping to -1.
  extra["atMs"] = std::numeric_limits<std::uint64_t>::max();
  EXPECT_FALSE(read_reminder(extra));
}

}  // namespace
}  // namespace corvane
