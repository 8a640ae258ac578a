#pragma once
#include <chrono>
#include <string>

namespace corvane {

// A short local-time label for a file time: today "오늘 %H:%M" / "Today %H:%M" (just "%H:%M"
// without the prefix), the day before today "어제" / "Yesterday", any other day "%m/%d".
// The language follows ui_english. `now` is the reference moment (tests freeze it).
std::string time_label(std::chrono::system_clock::time_point when, bool prefix,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace corvane
