#include "tools/contract/agent_events.hpp"

#include "base/event_names.hpp"
#include "base/redact.hpp"

namespace corvane {

using json = event_payload;

void emit_agent_event(event_sink* app, json event) {
  if (app == nullptr) return;
  const auto kind = event.value("t", std::string());
  if ((kind == "notice" || kind == "error") && event.contains("text") && event["text"].is_string())
    event["text"] = redact_secrets(event["text"].get<std::string>());
  try {
    app->emit(event_names::agent, std::move(event));
  } catch (...) {
    // A sink that throws loses the event like one that refuses it: nothing retried or logged.
  }
}

namespace agent_event {
json tool_start(std::string_view id, std::string_view label, std::string_view code) {
  return {{"t", "tool_start"}, {"id", id}, {"label", label}, {"code", code}};
}
json tool_end(std::string_view id, bool ok) { return {{"t", "tool_end"}, {"id", id}, {"ok", ok}}; }
json confirm(std::string_view id, std::string_view title, std::string_view detail) {
  return {{"t", "confirm"}, {"id", id}, {"title", title}, {"detail", detail}};
}
json job_start(std::string_view title) { return {{"t", "job_start"}, {"title", title}}; }
json job_step(std::string_view text) { return {{"t", "job_step"}, {"text", text}}; }
json job_end(std::string_view reason) { return {{"t", "job_end"}, {"reason", reason}}; }
json notice(std::string_view text) { return {{"t", "notice"}, {"text", text}}; }
}  // namespace agent_event

}  // namespace corvane
