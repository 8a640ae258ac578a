#include "base/time_label.hpp"

#include <ctime>
#include <optional>

#include "base/lang.hpp"

namespace corvane {
namespace {

std::optional<std::tm> local_tm(std::chrono::system_clock::time_point t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm out{};
  if (!localtime_r(&seconds, &out)) return std::nullopt;
  return out;
}

std::chrono::sys_days civil_day(const std::tm& tm) {
  return std::chrono::year{tm.tm_year + 1900} / std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)} /
         std::chrono::day{static_cast<unsigned>(tm.tm_mday)};
}

std::string format_tm(const char* pattern, const std::tm& tm) {
  char buffer[64];
  std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
  return std::string(buffer, n);
}

}  // namespace

std::string time_label(std::chrono::system_clock::time_point when, bool prefix,
                       std::chrono::system_clock::time_point now) {
  auto file = local_tm(when);
  auto today = local_tm(now);
  if (!file || !today) return {};
  bool english = ui_english.load(std::memory_order_relaxed);
  auto file_day = civil_day(*file), this_day = civil_day(*today);
  if (file_day == this_day) {
    std::string clock = format_tm("%H:%M", *file);
    if (!prefix) return clock;
    return (english ? "Today " : "오늘 ") + clock;
  }
  if (file_day == this_day - std::chrono::days{1}) return english ? "Yesterday" : "어제";
  return format_tm("%m/%d", *file);
}

}  // namespace corvane
