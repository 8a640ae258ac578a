#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/event_sink.hpp"
#include "services/scheduler/reminder.hpp"
#include "services/scheduler/stored_list.hpp"

namespace corvane {

// The reminder store: the list with its file (reminders.json) and the signal that wakes the
// reminder thread. One per process, shared by the framework's managed state and the thread.
//
// Threads: every operation may come from any thread. The list's lock is held only to copy,
// search or splice it, and by the reminder thread while it decides how long to wait (the wait
// gives it up); no operation holds it across a file write or an event.
struct Scheduler : stored_list<Reminder> {
  // The clock the store reads; tests hand in their own.
  explicit Scheduler(std::function<std::int64_t()> clock = now_ms_clock());
  static std::function<std::int64_t()> now_ms_clock();

  std::int64_t now() const { return clock_(); }

  std::condition_variable wake;
  bool stopping = false;  // under `lock`: ends the reminder thread (tests only)

 private:
  std::function<std::int64_t()> clock_;
};

// A copy of the list, stably sorted by atMs.
std::vector<Reminder> reminders_snapshot(Scheduler& s);

// The whole list to the file (when it has one), the reminder thread woken, the list sent to the
// page as event_names::reminders.
void save_reminders(Scheduler& s, event_sink& app);

// Appends the record and saves; returns it.
Reminder add_reminder(Scheduler& s, event_sink& app, Reminder r);

// The page's commands. cancel saves only when something was removed; extend moves the first
// record with the id by the minutes (held at the 64-bit limits) and saves in every case.
void cancel_reminder(Scheduler& s, event_sink& app, std::string_view id);
void extend_reminder(Scheduler& s, event_sink& app, std::string_view id, double minutes);

// Start-up: points the store at its file and loads it. A file that cannot be read or parsed
// gives an empty list; it is kept as reminders.json.bad and a fresh file is written at once.
void load_reminders(Scheduler& s, const std::filesystem::path& file);

// The reminder thread's body: fires each record once, when due, in list order: the due records
// leave the list, the list is saved, then each is logged and sent as event_names::remind.
// Returns only after stop_reminder_loop.
void reminder_loop(event_sink& app, Scheduler& s);
// Wakes the thread to look at the clock again (after the clock moved, in tests).
void wake_reminder_loop(Scheduler& s);
void stop_reminder_loop(Scheduler& s);

// The longest single wait of the reminder thread: it then reads the clock again, so a clock
// set back or a machine waking from sleep delays a reminder by no more than this, and far-off
// times never reach the limits of the wait's own arithmetic.
inline constexpr std::int64_t kLongestWaitMs = 60'000;

}  // namespace corvane
