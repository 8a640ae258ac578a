#include "services/scheduler/reminder.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/lang.hpp"
#include "base/utf8.hpp"
#include "services/scheduler/ids.hpp"
#include "services/scheduler/list_file.hpp"
#include "services/scheduler/local_time.hpp"

namespace corvane {
namespace {

using limits = std::numeric_limits<std::int64_t>;

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `min`..`max` digits at `pos`.
std::optional<unsigned> digits(std::string_view s, std::size_t& pos, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  unsigned value = 0;
  while (n < max && pos + n < s.size() && is_digit(s[pos + n])) value = value * 10 + unsigned(s[pos + n++] - '0');
  if (n < min) return std::nullopt;
  pos += n;
  return value;
}

// A strftime-style pattern over the whole text, with %Y %m %d %H %M %S (one or two digits, the
// year up to four); a blank in the pattern stands for one or more blanks.
std::optional<wall_time> match(std::string_view pattern, std::string_view s) {
  wall_time t;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char p = pattern[i];
    if (p == '%' && i + 1 < pattern.size()) {
      const char field = pattern[++i];
      auto value = digits(s, pos, 1, field == 'Y' ? 4 : 2);
      if (!value) return std::nullopt;
      switch (field) {
        case 'Y': t.year = *value; break;
        case 'm': t.month = *value; break;
        case 'd': t.day = *value; break;
        case 'H': t.hour = *value; break;
        case 'M': t.minute = *value; break;
        case 'S': t.second = *value; break;
        default: return std::nullopt;
      }
    } else if (p == ' ') {
      if (pos >= s.size() || !is_space(s[pos])) return std::nullopt;
      while (pos < s.size() && is_space(s[pos])) ++pos;
    } else {
      if (pos >= s.size() || s[pos] != p) return std::nullopt;
      ++pos;
    }
  }
  if (pos != s.size() || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

// RFC 3339: full date, T / t / blank, hh:mm:ss, optional fraction, then Z or ±hh:mm.
std::optional<std::int64_t> rfc3339_ms(std::string_view s) {
  std::size_t pos = 0;
  auto fixed = [&](std::size_t n) { return digits(s, pos, n, n); };
  auto literal = [&](char c) { return pos < s.size() && s[pos] == c && (++pos, true); };
  auto y = fixed(4);
  if (!y || !literal('-')) return std::nullopt;
  auto mo = fixed(2);
  if (!mo || !literal('-')) return std::nullopt;
  auto d = fixed(2);
  if (!d || pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  auto h = fixed(2);
  if (!h || !literal(':')) return std::nullopt;
  auto mi = fixed(2);
  if (!mi || !literal(':')) return std::nullopt;
  auto sec = fixed(2);
  if (!sec || !valid_date(*y, *mo, *d) || *h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
  std::int64_t millis = 0;
  if (literal('.')) {
    std::size_t n = 0;
    for (; pos < s.size() && is_digit(s[pos]); ++pos, ++n)
      if (n < 3) millis = millis * 10 + (s[pos] - '0');
    if (n == 0) return std::nullopt;
    for (; n < 3; ++n) millis *= 10;
  }
  std::int64_t offset = 0;
  if (literal('Z') || literal('z')) {
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const int sign = s[pos++] == '-' ? -1 : 1;
    auto oh = fixed(2);
    if (!oh || !literal(':')) return std::nullopt;
    auto om = fixed(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = sign * std::int64_t(*oh * 3600 + *om * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const wall_time t{*y, *mo, *d, *h, *mi, *sec};
  return (wall_seconds(t) - offset) * 1000 + millis;
}

std::string label_or(std::string_view label, std::string_view ko, std::string_view en) {
  auto trimmed = utf8::trim(label);
  return std::string(trimmed.empty() ? ko_en(ko, en) : trimmed);
}

}  // namespace

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? limits::max() : limits::min();
}

std::int64_t minutes_to_ms(double minutes) {
  const double ms = std::trunc(minutes * 60000.0);
  if (std::isnan(ms)) return 0;
  // 2^63 is exact as a double; anything at or past it does not fit.
  if (ms >= 9223372036854775808.0) return limits::max();
  if (ms <= -9223372036854775808.0) return limits::min();
  return static_cast<std::int64_t>(ms);
}

std::optional<std::int64_t> reminder_instant(std::string_view at, std::int64_t now) {
  const std::string_view text = utf8::trim(at);
  if (auto clock = match("%H:%M", text)) {
    auto today = local_wall_time(now);
    if (!today) return std::nullopt;
    wall_time t = *today;
    t.hour = clock->hour;
    t.minute = clock->minute;
    t.second = 0;
    auto instant = unique_local_instant_ms(t);
    if (!instant) return std::nullopt;
    if (*instant > now) return instant;
    return unique_local_instant_ms(next_day(t));
  }
  for (std::string_view pattern : {"%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M", "%Y-%m-%dT%H:%M:%S"}) {
    auto local = match(pattern, text);
    if (!local) continue;
    if (!valid_date(local->year, local->month, local->day)) return std::nullopt;
    return unique_local_instant_ms(*local);
  }
  return rfc3339_ms(text);
}

std::expected<Reminder, std::string> new_reminder(std::string_view at, std::string_view label, std::int64_t now) {
  auto instant = reminder_instant(at, now);
  if (!instant) return std::unexpected(std::string(kReminderTimeError));
  Reminder r;
  r.atMs = *instant;
  r.id = new_item_id();
  r.label = label_or(label, "알림", "Reminder");
  r.kind = "reminder";
  std::int64_t left = 0;
  if (__builtin_sub_overflow(*instant, now, &left)) left = *instant > now ? limits::max() : 0;
  r.totalMs = left > 0 ? left : 0;
  return r;
}

std::expected<Reminder, std::string> new_timer(double minutes, std::string_view label, std::int64_t now) {
  if (!(minutes > 0 && minutes <= 1440)) return std::unexpected(std::string(kTimerRangeError));
  Reminder r;
  r.totalMs = std::llround(minutes * 60000.0);
  r.id = new_item_id();
  r.atMs = saturating_add(now, r.totalMs);
  r.label = label_or(label, "타이머", "Timer");
  r.kind = "timer";
  return r;
}

std::string reminder_tool_text(const Reminder& r) {
  return fmt::format("{}에 '{}' 알려 줄게요.", format_month_day_time(r.atMs).value_or(""), r.label);
}

nlohmann::ordered_json reminder_json(const Reminder& r) {
  return {{"id", r.id}, {"atMs", r.atMs}, {"label", r.label}, {"kind", r.kind}, {"totalMs", r.totalMs}};
}

std::optional<Reminder> read_reminder(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto id = string_member(v, "id"), label = string_member(v, "label"), kind = string_member(v, "kind");
  auto at = int64_member(v, "atMs"), total = int64_member(v, "totalMs");
  if (!id || !label || !kind || !at || !total) return std::nullopt;
  return Reminder{*id, *label, *kind, *at, *total};
}

}  // namespace corvane
