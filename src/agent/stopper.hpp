#pragma once
// Who may stop the running question, whatever its route: a reset of the conversation stops the
// question of that moment, and the app's end stops every one (so no agent outlives the app) and
// waits for the API transfer to let go.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace corvane {

class turn_stopper {
 public:
  // A fresh token for a question starting now; stopped already when the app is ending.
  std::stop_token begin_turn();
  // Stops the question running now (reset_chat, set_provider).
  void stop_current();
  // Stops everything, refuses new questions and waits up to `limit` for running transfers to
  // end, so none outlives the runtime it reports to.
  void close(std::chrono::milliseconds limit);

  // Held by an API transfer while it runs.
  class transfer {
   public:
    explicit transfer(turn_stopper& owner);
    ~transfer();
    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;

   private:
    turn_stopper& owner_;
  };

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  std::stop_source current_;
  int running_ = 0;
  bool closed_ = false;
};

}  // namespace corvane
