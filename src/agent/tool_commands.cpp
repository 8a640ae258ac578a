/*
 * Connects the page's commands and the turn's start and end to the shared confirmations and job
 * slot. Changes to the job are made under its lock and the event is emitted after release, so a
 * sink never runs while the slot is locked.
 */
#include "agent/tool_commands.hpp"

#include "tools/contract/agent_events.hpp"
#include "platform/user_folders.hpp"

namespace corvane {

void answer_confirm(AgentState& state, std::string_view id, bool ok) { answer_confirm(*state.confirmations, id, ok); }

void stop_job(AgentState& state, event_sink* app) {
  cancel_confirmations(*state.confirmations);
  bool stopped = false;
  {
    std::lock_guard guard(state.job_slot->lock);
    auto& job = state.job_slot->job;
    // A job that already has an end reason is left alone, which keeps the first reason and avoids
    // a second job_end.
    if (job && !job->end_reason) {
      job->end_reason = JobEndReason::Stopped;
      stopped = true;
    }
  }
  if (stopped) emit_agent_event(app, agent_event::job_end(job_end_reason_name(JobEndReason::Stopped)));
}

void job_guard_drop(JobSlot& slot, event_sink* app) {
  std::optional<ControlJob> job;
  {
    std::lock_guard guard(slot.lock);
    job.swap(slot.job);
  }
  // A job ended by stop_job has already been announced, so it is dropped silently.
  if (job && !job->end_reason) emit_agent_event(app, agent_event::job_end("done"));
}

std::shared_ptr<TurnContext> make_turn_context(const AgentState& state, event_sink* app) {
  auto turn = std::make_shared<TurnContext>();
  turn->app = app;
  turn->confirmations = state.confirmations;
  turn->job_slot = state.job_slot;
  turn->backend = state.backend;
  turn->stores = state.stores;
  turn->documents = state.documents;
  turn->island_window = state.island_window.load(std::memory_order_acquire);
  turn->user_folders = platform::user_folders();
  return turn;
}

}  // namespace corvane
