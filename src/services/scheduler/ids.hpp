#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace corvane {

// Milliseconds since the Unix epoch (UTC): the time base of every stored record.
std::int64_t now_ms();

// One counter for reminders, timers and to-dos, so their numbers never repeat within a run;
// the first value taken is 1. After a restart the millisecond part keeps ids apart.
extern std::atomic<std::uint64_t> item_counter;

// "r{now_ms}-{counter}"; to-dos swap the r for a t.
std::string new_item_id();

}  // namespace corvane
