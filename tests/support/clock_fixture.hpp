#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/lang.hpp"

namespace corvane::testing {

using namespace std::chrono;
using namespace std::chrono_literals;

// Local time is Korea's for these tests (a fixed offset, no tz database needed) and the
// interface Korean, whatever the machine says; both are restored afterwards.
class local_clock {
 public:
  local_clock() {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) saved_tz_ = tz;
    setenv("TZ", "KST-9", 1);
    tzset();
    ui_english.store(false);
  }
  ~local_clock() {
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    ui_english.store(false);
  }

 private:
  bool had_tz_ = false;
  std::string saved_tz_;
};

// A Korean local date and time as a system time point.
inline system_clock::time_point kst(year_month_day day, hours h, minutes m = 0min) {
  return sys_days(day) + h + m - 9h;
}

inline void set_mtime(const std::filesystem::path& path, system_clock::time_point t) {
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace corvane::testing
