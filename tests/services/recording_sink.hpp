/*
 * Stores each emitted event as its name, dumped payload text and arrival time under one mutex, and
 * hands out copies, so a test can inspect the list while other threads still emit.
 */
#pragma once
// An event sink that keeps what it is sent, for tests that wait for events from other threads.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/event_sink.hpp"

struct recorded_event {
  std::string name;
  std::string payload;
  std::chrono::steady_clock::time_point at;
};

class recording_sink : public corvane::event_sink {
 public:
  bool emit(std::string name, corvane::event_payload payload) override {
    std::lock_guard hold(lock_);
    events_.push_back({std::move(name), payload.dump(), std::chrono::steady_clock::now()});
    changed_.notify_all();
    return true;
  }
  std::vector<recorded_event> events() const {
    std::lock_guard hold(lock_);
    return events_;
  }
  std::vector<std::string> payloads(std::string_view name) const {
    std::vector<std::string> out;
    // Filters a copy taken by events(). Holding lock_ here as well would deadlock, since
    // std::mutex cannot be locked twice by one thread.
    for (const auto& e : events())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  void clear() {
    std::lock_guard hold(lock_);
    events_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<recorded_event> events_;
};
