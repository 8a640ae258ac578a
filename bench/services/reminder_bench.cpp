// How late the reminder thread fires: 40 timers due 0.2 s to 1.4 s ahead on the real clock,
// each firing's delay past its due time measured when its event is sent. Prints the median and
// the worst; the goal is within 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/goal.hpp"
#include "services/scheduler/ids.hpp"
#include "services/scheduler/scheduler.hpp"

namespace {

struct lateness : corvane::event_sink {
  std::mutex lock;
  std::vector<std::int64_t> late_ms;
  bool emit(std::string name, corvane::event_payload payload) override {
    if (name != "corvane://remind") return true;
    const std::int64_t late = corvane::now_ms() - payload["atMs"].get<std::int64_t>();
    std::lock_guard hold(lock);
    late_ms.push_back(late);
    return true;
  }
};

}  // namespace

int main() {
  lateness page;
  corvane::Scheduler store;
  std::thread loop([&] { corvane::reminder_loop(page, store); });
  const std::int64_t now = corvane::now_ms();
  constexpr int count = 40;
  for (int i = 0; i < count; ++i)
    corvane::add_reminder(store, page, corvane::Reminder{fmt::format("b{}", i), "bench", "timer", now + 200 + i * 30, 0});
  for (int waited = 0; waited < 100; ++waited) {
    {
      std::lock_guard hold(page.lock);
      if (page.late_ms.size() == count) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  corvane::stop_reminder_loop(store);
  loop.join();
  auto late = page.late_ms;
  if (late.size() != count) {
    std::fprintf(stderr, "bench_reminders: %zu of %d fired\n", late.size(), count);
    return 1;
  }
  std::ranges::sort(late);
  std::printf("reminder lateness over %d timers: median %lld ms, worst %lld ms\n", count,
              static_cast<long long>(late[late.size() / 2]), static_cast<long long>(late.back()));
  corvane::bench::goals goals;
  goals.check("every timer fires within 50 ms of its due time", fmt::format("worst {} ms", late.back()), late.back() <= 50);
  return goals.exit_status();
}
