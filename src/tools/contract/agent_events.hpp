#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/event_sink.hpp"

namespace corvane {

// The one sender of AgentEvents: masks model-API keys in notice and error texts, then hands the
// event to the app. Without an app handle (a context built without one) the event is dropped.
// Never fails towards the caller.
void emit_agent_event(event_sink* app, event_payload event);

// The kinds the tool side sends; {"t": kind, ...members}.
namespace agent_event {
event_payload tool_start(std::string_view id, std::string_view label, std::string_view code);
event_payload tool_end(std::string_view id, bool ok);
event_payload confirm(std::string_view id, std::string_view title, std::string_view detail);
event_payload job_start(std::string_view title);
event_payload job_step(std::string_view text);
event_payload job_end(std::string_view reason);
event_payload notice(std::string_view text);
}  // namespace agent_event

}  // namespace corvane
