#pragma once
// What the command surface calls on the tool side's shared state.
#include <string_view>

#include "base/event_sink.hpp"
#include "agent/state.hpp"

namespace corvane {

// The page's yes or no for the question under id; an id that is not waiting changes nothing.
// Safe on the UI thread: it only takes and answers one entry.
void answer_confirm(AgentState& state, std::string_view id, bool ok);

// Answers every waiting question no, then ends a running screen-control job as stopped and
// emits job_end "stopped". The agent child and the running question are left alone.
void stop_job(AgentState& state, event_sink* app);

// At the end of every turn: takes the screen-control job out of the slot and, when it had not
// ended yet, emits job_end "done". The next turn starts without a job.
void job_guard_drop(JobSlot& slot, event_sink* app);

// A TurnContext sharing the state's confirmations, job slot, backend and island window, with the
// user folders of this moment; the turn pipeline fills in the rest (target window, confirmOn,
// pool, tally).
std::shared_ptr<TurnContext> make_turn_context(const AgentState& state, event_sink* app);

}  // namespace corvane
