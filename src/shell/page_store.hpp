#pragma once
// What the page last reported (set_shown, set_hit_rect, the openings), shared by the UI thread,
// which writes it, and the hover watcher, which reads it at every poll. A change also wakes a
// watcher that rests until the pointer moves, so a fold under a still pointer makes the island
// click-through at once rather than at the next move.
#include <mutex>
#include <type_traits>
#include <utility>

#include "shell/hover/hover.hpp"

namespace corvane {

class page_store {
 public:
  page_store();
  ~page_store();
  page_store(const page_store&) = delete;
  page_store& operator=(const page_store&) = delete;

  hover::page_view copy() const {
    std::lock_guard hold(lock_);
    return value_;
  }
  // Runs change(value&) under the lock and returns what it returns.
  template <class F>
  auto update(F&& change) {
    std::lock_guard hold(lock_);
    const hover::page_view before = value_;
    if constexpr (std::is_void_v<std::invoke_result_t<F, hover::page_view&>>) {
      std::forward<F>(change)(value_);
      if (value_ != before) signal();
    } else {
      auto result = std::forward<F>(change)(value_);
      if (value_ != before) signal();
      return result;
    }
  }

  // Readable from the first change after the last drain() on; -1 when the system gave no
  // descriptor, and a waiting watcher then wakes by its time limit alone.
  int change_fd() const { return fd_; }
  // Called by the one watcher after it woke and before it reads the page again, so a change
  // made after its reading wakes the next wait.
  void drain();

 private:
  void signal();

  mutable std::mutex lock_;
  hover::page_view value_{};
  int fd_ = -1;
};

}  // namespace corvane
