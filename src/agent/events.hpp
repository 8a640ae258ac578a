#pragma once
// The agent events the turn pipeline and the drivers send, and the usage figure inside "usage".
// The tool side's kinds (tool_start, confirm, job_*) live with the tool contract.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/event_sink.hpp"

namespace corvane {

enum class ErrorKind { offline, limit, badkey, nolink, other };
std::string_view error_kind_name(ErrorKind kind);

// One rate-limit window of a plan as the agent last reported it.
struct RateWindow {
  enum class Status { none, allowed, allowed_warning, rejected };  // ordered: higher decides
  Status status = Status::none;
  std::optional<double> utilization;  // 1.0 = all used
  std::optional<std::int64_t> resets_at;  // Unix seconds
  bool operator==(const RateWindow&) const = default;
};

// What the capsule shows of the active provider's usage.
struct UsageStatus {
  enum class Kind { none, api, plan };
  Kind kind = Kind::none;
  double krw = 0;  // api
  std::optional<double> pct;  // plan; null when no live window reports a figure
  std::optional<std::string_view> level;  // plan: "ok", "warn", "out"
  std::optional<std::int64_t> resets_at;  // plan, "out" only
};

// {"kind":...} in field order; numbers always with a fraction, non-finite ones null.
event_payload usage_status_json(const UsageStatus& status);

// The plan's figure from its two windows (five_hour first) at `now` (Unix seconds).
UsageStatus plan_usage_status(const RateWindow& five_hour, const RateWindow& seven_day, std::int64_t now);

namespace agent_event {
event_payload text(std::string_view delta);
event_payload captured();
event_payload escalated();
event_payload usage(const UsageStatus& status);
event_payload done();
event_payload error(ErrorKind kind, std::string_view text);
}  // namespace agent_event

}  // namespace corvane
