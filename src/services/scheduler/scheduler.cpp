#include "services/scheduler/scheduler.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <utility>

#include "base/event_names.hpp"
#include "base/log.hpp"
#include "services/scheduler/ids.hpp"

namespace corvane {
namespace {

void sort_by_due(std::vector<Reminder>& list) {
  std::ranges::stable_sort(list, {}, &Reminder::atMs);
}

}  // namespace

Scheduler::Scheduler(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}

std::function<std::int64_t()> Scheduler::now_ms_clock() { return [] { return now_ms(); }; }

std::vector<Reminder> reminders_snapshot(Scheduler& s) {
  auto copy = s.snapshot();
  sort_by_due(copy);
  return copy;
}

void save_reminders(Scheduler& s, event_sink& app) {
  s.save_and_send(app, event_names::reminders, reminder_json, sort_by_due);
  s.wake.notify_all();
}

Reminder add_reminder(Scheduler& s, event_sink& app, Reminder r) {
  s.append(r);
  save_reminders(s, app);
  return r;
}

void cancel_reminder(Scheduler& s, event_sink& app, std::string_view id) {
  std::size_t removed;
  {
    std::lock_guard hold(s.lock);
    removed = std::erase_if(s.records, [&](const Reminder& r) { return r.id == id; });
  }
  if (removed > 0) save_reminders(s, app);
}

void extend_reminder(Scheduler& s, event_sink& app, std::string_view id, double minutes) {
  const std::int64_t delta = minutes_to_ms(minutes);
  {
    std::lock_guard hold(s.lock);
    auto it = std::ranges::find(s.records, id, &Reminder::id);
    if (it != s.records.end()) {
      it->atMs = saturating_add(it->atMs, delta);
      it->totalMs = saturating_add(it->totalMs, delta);
    }
  }
  save_reminders(s, app);
}

void load_reminders(Scheduler& s, const std::filesystem::path& file) { s.load(file, read_reminder, reminder_json); }

void reminder_loop(event_sink& app, Scheduler& s) {
  for (;;) {
    std::vector<Reminder> due;
    {
      std::unique_lock hold(s.lock);
      if (s.stopping) return;
      const std::int64_t now = s.now();
      if (s.records.empty()) {
        s.wake.wait(hold);
        continue;
      }
      const std::int64_t first = std::ranges::min(s.records, {}, &Reminder::atMs).atMs;
      if (first > now) {
        // first > now, so the difference is positive; it can only overflow towards the top.
        std::int64_t wait_ms;
        if (__builtin_sub_overflow(first, now, &wait_ms)) wait_ms = kLongestWaitMs;
        wait_ms = std::min(wait_ms, kLongestWaitMs);
        // An absolute deadline on the system clock, so a suspended machine wakes to it on resume.
        s.wake.wait_until(hold, std::chrono::system_clock::now() + std::chrono::milliseconds(wait_ms));
        continue;
      }
      const std::int64_t cut = s.now();
      auto split = std::ranges::stable_partition(s.records, [&](const Reminder& r) { return r.atMs > cut; });
      due.assign(std::make_move_iterator(split.begin()), std::make_move_iterator(split.end()));
      s.records.erase(split.begin(), split.end());
    }
    save_reminders(s, app);
    for (auto& r : due) {
      log_line(fmt::format("알림: {}", r.label));
      app.emit(event_names::remind, reminder_json(r));
    }
  }
}

void wake_reminder_loop(Scheduler& s) {
  { std::lock_guard hold(s.lock); }
  s.wake.notify_all();
}

void stop_reminder_loop(Scheduler& s) {
  {
    std::lock_guard hold(s.lock);
    s.stopping = true;
  }
  s.wake.notify_all();
}

}  // namespace corvane
