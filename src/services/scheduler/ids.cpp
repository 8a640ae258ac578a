#include "services/scheduler/ids.hpp"

#include <chrono>
#include <fmt/format.h>

namespace corvane {

std::atomic<std::uint64_t> item_counter{1};

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string new_item_id() {
  const std::int64_t ms = now_ms();
  return fmt::format("r{}-{}", ms, item_counter.fetch_add(1));
}

}  // namespace corvane
