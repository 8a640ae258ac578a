#pragma once
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/lang.hpp"

namespace corvane::testing {

// Berlin's rules as a POSIX TZ string (no tz database needed): UTC+1, and UTC+2 from the last
// Sunday of March 02:00 to the last Sunday of October 03:00. The interface is Korean; both are
// restored afterwards.
class berlin_time {
 public:
  explicit berlin_time(const char* zone = "CET-1CEST,M3.5.0,M10.5.0/3") {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    if (tz) saved_ = tz;
    setenv("TZ", zone, 1);
    tzset();
    ui_english.store(false);
  }
  ~berlin_time() {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    ui_english.store(false);
  }

 private:
  bool had_ = false;
  std::string saved_;
};

}  // namespace corvane::testing
