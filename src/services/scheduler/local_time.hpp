#pragma once
// Local wall-clock times and the instants they name, through the C library's time zone (TZ).
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct wall_time {
  std::int64_t year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;

  bool operator==(const wall_time&) const = default;
};

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
bool valid_date(std::int64_t year, unsigned month, unsigned day);
// The same wall-clock time on the next date.
wall_time next_day(wall_time t);

// The wall time as seconds counted as if it were UTC.
std::int64_t wall_seconds(const wall_time& t);

// The local wall time of an instant; nothing outside what the C library can express.
std::optional<wall_time> local_wall_time(std::int64_t unix_ms);

// The one instant (ms) at which local clocks show `t`: nothing when the time zone skips it
// (a daylight-saving gap) or shows it twice (the hour repeated when clocks go back).
std::optional<std::int64_t> unique_local_instant_ms(const wall_time& t);

// "%m/%d %H:%M" in local time; nothing outside the library's range.
std::optional<std::string> format_month_day_time(std::int64_t unix_ms);

}  // namespace corvane
