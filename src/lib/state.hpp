#pragma once
#include <mutex>
#include <optional>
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

// The hit rectangle in CSS pixels of the island page, from the window's top-left corner.
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// What the page shows: shown while anything should catch the mouse, and the rectangle that must.
struct HoverState {
  std::optional<Rect> rect;
  bool shown = false;
};

// The managed form: one instance shared (by the framework's state store and the hover watcher)
// as std::shared_ptr<SharedHoverState>.
using SharedHoverState = guarded<HoverState>;

// The label of the registered toggle shortcut; empty when none could be registered.
struct ShortcutName : guarded<std::string> {};

}  // namespace corvane
