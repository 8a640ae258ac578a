/*
 * A background thread sleeps until the quiet deadline or the next look at the confirmations,
 * whichever is earlier, then fires the callback once or leaves when the destructor sets `done_`.
 * heard() just moves an atomic timestamp without waking the thread, so a new line takes effect
 * when the deadline is next computed.
 */
#include "agent/quiet_watch.hpp"

#include <algorithm>

namespace corvane {

namespace {
// A waiting confirmation is looked for at least this often, so its wait is never taken for quiet.
constexpr std::chrono::milliseconds look_again{1000};
}  // namespace

quiet_watch::quiet_watch(std::chrono::milliseconds limit, std::shared_ptr<PendingConfirms> confirms,
                         std::function<void()> on_quiet)
    : limit_(limit), confirms_(std::move(confirms)), on_quiet_(std::move(on_quiet)), thread_([this] { watch(); }) {}

quiet_watch::~quiet_watch() {
  {
    std::lock_guard hold(lock_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void quiet_watch::heard() { last_.store(clock::now().time_since_epoch().count()); }

void quiet_watch::watch() {
  std::unique_lock hold(lock_);
  while (!done_) {
    const auto now = clock::now();
    bool waiting_for_user = false;
    if (confirms_) {
      std::lock_guard confirms(confirms_->lock);
      waiting_for_user = !confirms_->waiting.empty();
    }
    if (waiting_for_user) heard();
    const auto due = clock::time_point(clock::duration(last_.load())) + limit_;
    if (now >= due) {
      fired_.store(true);
      // Runs with `lock_` held, so a destructor on another thread waits here; the callback must
      // not destroy this watcher.
      on_quiet_();
      return;
    }
    wake_.wait_until(hold, std::min(due, now + look_again), [this] { return done_; });
  }
}

}  // namespace corvane
