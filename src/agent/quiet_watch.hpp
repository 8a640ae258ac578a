#pragma once
// Watches a command-line agent while a turn reads its output: an agent that has written nothing
// for the limit while no confirmation waits for the user is taken for hung, and `on_quiet` runs
// once (it kills the agent, so the reading ends). Time spent waiting for the user's yes or no
// never counts; the quiet is measured from the later of the last line and the last wait.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/contract/confirm.hpp"

namespace corvane {

class quiet_watch {
 public:
  quiet_watch(std::chrono::milliseconds limit, std::shared_ptr<PendingConfirms> confirms, std::function<void()> on_quiet);
  // Stops watching; a running on_quiet finishes first.
  ~quiet_watch();
  quiet_watch(const quiet_watch&) = delete;
  quiet_watch& operator=(const quiet_watch&) = delete;

  // The agent wrote a line.
  void heard();
  // on_quiet ran.
  bool fired() const { return fired_.load(); }

 private:
  using clock = std::chrono::steady_clock;
  void watch();

  const std::chrono::milliseconds limit_;
  const std::shared_ptr<PendingConfirms> confirms_;
  const std::function<void()> on_quiet_;
  std::atomic<clock::rep> last_{clock::now().time_since_epoch().count()};
  std::atomic<bool> fired_{false};
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace corvane
