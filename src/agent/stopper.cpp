/*
 * A single stop source stands for the current question: begin_turn replaces it, stop_current and
 * close fire it. Running transfers are counted apart, so close can wait for them.
 */
#include "agent/stopper.hpp"

namespace corvane {

std::stop_token turn_stopper::begin_turn() {
  std::lock_guard hold(lock_);
  current_ = std::stop_source();
  if (closed_) current_.request_stop();
  return current_.get_token();
}

void turn_stopper::stop_current() {
  std::stop_source current;
  {
    std::lock_guard hold(lock_);
    // The copy shares its stop state with the tokens already handed out, so the request reaches
    // that question even if begin_turn replaces `current_` meanwhile.
    current = current_;
  }
  current.request_stop();  // outside the lock: it runs the stop callbacks (a child's kill, a wake-up)
}

void turn_stopper::close(std::chrono::milliseconds limit) {
  std::stop_source current;
  {
    std::lock_guard hold(lock_);
    closed_ = true;
    current = current_;
  }
  current.request_stop();
  std::unique_lock hold(lock_);
  idle_.wait_for(hold, limit, [this] { return running_ == 0; });
}

turn_stopper::transfer::transfer(turn_stopper& owner) : owner_(owner) {
  std::lock_guard hold(owner_.lock_);
  ++owner_.running_;
}

turn_stopper::transfer::~transfer() {
  std::lock_guard hold(owner_.lock_);
  if (--owner_.running_ == 0) owner_.idle_.notify_all();
}

}  // namespace corvane
