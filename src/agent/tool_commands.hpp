#pragma once
// What the command surface calls on the tool side's shared state.
#include <string_view>

#include "lib/event_sink.hpp"
#include "session.hpp"

namespace corvane {

// The page's yes or no for the question under id; an id that is not waiting changes nothing.
// Safe on the UI thread: it only takes and answers one entry.
void answer_confirm(AgentState& state, std::string_view id, bool ok);

// Answers every waiting question no, then ends a running screen-control job as stopped and
// emits job_end "stopped". The agent child and the running question are left alone.
void stop_job(AgentState& state, event_sink* app);

// A TurnContext sharing the state's confirmations, job slot and backend; the turn pipeline
// fills in the rest.
std::shared_ptr<TurnContext> make_turn_context(const AgentState& state, event_sink* app);

}  // namespace corvane
