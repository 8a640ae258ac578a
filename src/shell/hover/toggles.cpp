#include "shell/hover/toggles.hpp"

namespace corvane::hover {

namespace {
constexpr std::size_t kept = 16;
}

std::uint64_t toggle_judge::judged(bool asked_keyboard) {
  waiting_.push_back({++last_, asked_keyboard, releases_});
  if (waiting_.size() > kept) waiting_.pop_front();
  return last_;
}

toggle_judge::mend toggle_judge::answered(std::uint64_t n, bool shown, bool folded) {
  // The page answers in the order it heard the toggles: an earlier one without an answer never
  // gets one.
  while (!waiting_.empty() && waiting_.front().n < n) waiting_.pop_front();
  if (waiting_.empty() || waiting_.front().n != n) return mend::none;
  answers_ = true;
  const auto t = waiting_.front();
  waiting_.pop_front();
  const bool open = shown && !folded;
  if (open && (!t.asked || t.releases != releases_)) return mend::take_keyboard;
  if (!open && t.asked) return mend::release_keyboard;
  return mend::none;
}

std::optional<bool> toggle_judge::next_opens() const {
  if (!answers_ || waiting_.empty()) return std::nullopt;
  return !waiting_.back().asked;
}

bool toggle_judge::opening_pending() const {
  return !waiting_.empty() && waiting_.back().n == last_ && waiting_.back().asked;
}

}  // namespace corvane::hover
