// The tail of a Codex session log (the JSONL Codex writes, cut at any byte), read for the plan's
// usage figure, and the usage event that carries it to the page.
#include <cmath>

#include "agent/codex/usage.hpp"
#include "agent/events.hpp"
#include "event_check.hpp"

using namespace corvane;
using fuzz::check_event;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto pct = codex::usage_from_log_tail(fuzz::as_text(data, size));
  if (!pct) return 0;
  require(!std::isnan(*pct), "a figure is a number");
  require(!std::isfinite(*pct) || std::round(*pct) == *pct, "a figure is rounded");
  UsageStatus status;
  status.kind = UsageStatus::Kind::plan;
  status.pct = pct;
  const event_payload event = agent_event::usage(status);
  check_event(event);
  const event_payload& sent = event["status"]["pct"];
  require(std::isfinite(*pct) ? sent == *pct : sent.is_null(), "the page gets the figure, or null for none");
  return 0;
}
