#pragma once
#include <chrono>
#include <thread>

namespace corvane::testing {

// Polls pred until it holds or `limit` has passed; the last look comes after the limit, so a
// condition that turns true at the very end still counts.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10),
                std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(step);
  }
  return pred();
}

}  // namespace corvane::testing
