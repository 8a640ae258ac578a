#include "platform/capture_exclusion.hpp"

#include <atomic>

#include "base/log.hpp"

namespace corvane::platform {

namespace {
std::atomic<std::uint64_t> excluded{0};
std::atomic<bool> told{false};
}  // namespace

void exclude_from_capture(std::uint64_t native) {
  excluded.store(native, std::memory_order_release);
  if (!told.exchange(true))
    log_fixed("화면 캡처 제외: Corvane의 화면 보기에서만 섬을 빼요 (다른 캡처 프로그램에는 보여요)");
}

std::optional<std::uint64_t> capture_excluded_window() {
  const auto w = excluded.load(std::memory_order_acquire);
  if (w == 0) return std::nullopt;
  return w;
}

}  // namespace corvane::platform
