#pragma once
#include <mutex>
#include <string>
#include <utility>

namespace corvane {

// A value behind its own lock. The lock is held only to copy or change the value: never across
// a wait, an event, a file write, or together with another lock.
template <class T>
class guarded {
 public:
  guarded() = default;
  explicit guarded(T value) : value_(std::move(value)) {}

  T copy() const {
    std::lock_guard hold(lock_);
    return value_;
  }
  void set(T value) {
    std::lock_guard hold(lock_);
    value_ = std::move(value);
  }
  // Runs change(value&) under the lock and returns what it returns.
  template <class F>
  auto update(F&& change) {
    std::lock_guard hold(lock_);
    return std::forward<F>(change)(value_);
  }

 private:
  mutable std::mutex lock_;
  T value_{};
};

}  // namespace corvane
