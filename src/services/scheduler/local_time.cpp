#include "services/scheduler/local_time.hpp"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <limits>
#include <vector>

namespace corvane {
namespace {

// Floor division, so instants before 1970 land in the right second and day.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::optional<std::tm> local_tm(std::int64_t unix_seconds) {
  if (unix_seconds < std::numeric_limits<std::time_t>::min() || unix_seconds > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm out{};
  if (!localtime_r(&t, &out)) return std::nullopt;
  return out;
}

wall_time from_tm(const std::tm& tm) {
  return {std::int64_t(tm.tm_year) + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday),
          unsigned(tm.tm_hour),            unsigned(tm.tm_min),     unsigned(tm.tm_sec)};
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Howard Hinnant's days_from_civil.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool valid_date(std::int64_t year, unsigned month, unsigned day) {
  static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

wall_time next_day(wall_time t) {
  if (valid_date(t.year, t.month, t.day + 1)) {
    ++t.day;
  } else if (t.month < 12) {
    ++t.month;
    t.day = 1;
  } else {
    ++t.year;
    t.month = 1;
    t.day = 1;
  }
  return t;
}

std::int64_t wall_seconds(const wall_time& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::optional<wall_time> local_wall_time(std::int64_t unix_ms) {
  auto tm = local_tm(floor_div(unix_ms, 1000));
  if (!tm) return std::nullopt;
  return from_tm(*tm);
}

std::optional<std::int64_t> unique_local_instant_ms(const wall_time& t) {
  // Years this far out are beyond any zone's rules and the 64-bit millisecond range alike.
  if (t.year < -100000 || t.year > 100000) return std::nullopt;
  const std::int64_t as_utc = wall_seconds(t);
  // Each instant that shows t is as_utc minus the offset in force then; that offset is the one
  // in force a day before, at, or a day after as_utc, for any zone that changes at most once
  // a day.
  std::vector<std::int64_t> found;
  for (std::int64_t probe : {as_utc - 86400, as_utc, as_utc + 86400}) {
    auto tm = local_tm(probe);
    if (!tm) return std::nullopt;
    const std::int64_t candidate = as_utc - tm->tm_gmtoff;
    auto shown = local_tm(candidate);
    if (!shown || from_tm(*shown) != t) continue;
    if (std::find(found.begin(), found.end(), candidate) == found.end()) found.push_back(candidate);
  }
  if (found.size() != 1) return std::nullopt;
  return found.front() * 1000;
}

std::optional<std::string> format_month_day_time(std::int64_t unix_ms) {
  auto t = local_wall_time(unix_ms);
  if (!t) return std::nullopt;
  return fmt::format("{:02}/{:02} {:02}:{:02}", t->month, t->day, t->hour, t->minute);
}

}  // namespace corvane
