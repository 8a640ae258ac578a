#include "agent/events.hpp"

#include <cmath>

namespace corvane {

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::offline: return "offline";
    case ErrorKind::limit: return "limit";
    case ErrorKind::badkey: return "badkey";
    case ErrorKind::nolink: return "nolink";
    case ErrorKind::other: break;
  }
  return "other";
}

namespace {

// nlohmann writes a finite double in its shortest round-trip form with ".0" for whole values,
// and NaN or infinity as null, which is the wire form the page expects.
event_payload number(double value) { return std::isfinite(value) ? event_payload(value) : event_payload(nullptr); }

bool live(const RateWindow& w, std::int64_t now) {
  return w.status != RateWindow::Status::none && (!w.resets_at || *w.resets_at > now);
}

}  // namespace

event_payload usage_status_json(const UsageStatus& status) {
  event_payload out = event_payload::object();
  switch (status.kind) {
    case UsageStatus::Kind::none:
      out["kind"] = "none";
      break;
    case UsageStatus::Kind::api:
      out["kind"] = "api";
      out["krw"] = number(status.krw);
      break;
    case UsageStatus::Kind::plan:
      out["kind"] = "plan";
      out["pct"] = status.pct ? number(*status.pct) : event_payload(nullptr);
      if (status.level) out["level"] = *status.level;
      if (status.resets_at) out["resetsAt"] = *status.resets_at;
      break;
  }
  return out;
}

UsageStatus plan_usage_status(const RateWindow& five_hour, const RateWindow& seven_day, std::int64_t now) {
  UsageStatus status;
  status.kind = UsageStatus::Kind::plan;
  const RateWindow* deciding = nullptr;
  for (const RateWindow* w : {&five_hour, &seven_day}) {
    if (!live(*w, now)) continue;
    if (w->utilization) {
      double pct = std::round(*w->utilization * 100.0);  // halves away from zero
      if (!status.pct || pct > *status.pct) status.pct = pct;
    }
    // With equal states the later window (seven_day) decides.
    if (!deciding || w->status >= deciding->status) deciding = w;
  }
  if (!deciding) return status;
  switch (deciding->status) {
    case RateWindow::Status::rejected:
      status.level = "out";
      status.resets_at = deciding->resets_at;
      break;
    case RateWindow::Status::allowed_warning: status.level = "warn"; break;
    case RateWindow::Status::allowed: status.level = "ok"; break;
    case RateWindow::Status::none: break;
  }
  return status;
}

namespace agent_event {
event_payload text(std::string_view delta) { return {{"t", "text"}, {"delta", delta}}; }
event_payload captured() { return {{"t", "captured"}}; }
event_payload escalated() { return {{"t", "escalated"}}; }
event_payload usage(const UsageStatus& status) { return {{"t", "usage"}, {"status", usage_status_json(status)}}; }
event_payload done() { return {{"t", "done"}}; }
event_payload error(ErrorKind kind, std::string_view text) {
  return {{"t", "error"}, {"kind", error_kind_name(kind)}, {"text", text}};
}
}  // namespace agent_event

}  // namespace corvane
