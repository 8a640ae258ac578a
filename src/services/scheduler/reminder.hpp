#pragma once
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// One reminder (due at a clock time) or timer (due after some minutes).
struct Reminder {
  std::string id;
  std::string label;  // never empty: a default is put in at creation
  std::string kind;   // "reminder" or "timer"
  std::int64_t atMs = 0;     // due instant, Unix milliseconds
  std::int64_t totalMs = 0;  // length of the countdown; never below 0 at creation

  bool operator==(const Reminder&) const = default;
};

// {"id", "atMs", "label", "kind", "totalMs"}, in that order: the element of reminders.json,
// of list_reminders and of both reminder events.
nlohmann::ordered_json reminder_json(const Reminder& r);
// A record read back: all five members required with their types, others ignored.
std::optional<Reminder> read_reminder(const nlohmann::json& value);

inline constexpr std::string_view kReminderTimeError = "시각을 못 알아들었어요. \"18:30\"처럼 알려 주세요.";
inline constexpr std::string_view kTimerRangeError = "1분에서 24시간 사이로 알려 주세요.";

// The instant (ms) a reminder's time text names, read against `now`: "%H:%M" as the next such
// local time; then the local date-times "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M",
// "%Y-%m-%dT%H:%M:%S" (the first that matches decides); then an RFC 3339 date-time with its
// offset. A local time skipped or repeated by a daylight-saving change names nothing.
std::optional<std::int64_t> reminder_instant(std::string_view at, std::int64_t now);

// The records the tools make; neither stores anything, and a refused one uses up no id.
std::expected<Reminder, std::string> new_reminder(std::string_view at, std::string_view label, std::int64_t now);
std::expected<Reminder, std::string> new_timer(double minutes, std::string_view label, std::int64_t now);

// "{month/day time}에 '{label}' 알려 줄게요.": the tools' answer for a stored record.
std::string reminder_tool_text(const Reminder& r);

// a + b, held at the 64-bit limits instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
// minutes as milliseconds cut toward zero; not-a-number is 0, beyond the range its limit.
std::int64_t minutes_to_ms(double minutes);

}  // namespace corvane
