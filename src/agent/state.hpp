#pragma once
// The app's conversation state. Only what the tool side shares is here so far; the providers'
// sessions, login states and the busy flag join it with the agent pipeline.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/approvals.hpp"
#include "tools/contract/turn.hpp"
#include "tools/control/backend.hpp"
#include "tools/control/job.hpp"

namespace corvane {

struct AgentState {
  std::string pipe_name;
  std::shared_ptr<PendingConfirms> confirmations = std::make_shared<PendingConfirms>();
  std::shared_ptr<TurnSlot> turn_slot = std::make_shared<TurnSlot>();
  std::shared_ptr<JobSlot> job_slot = std::make_shared<JobSlot>();
  std::shared_ptr<ControlBackend> backend = std::make_shared<NoControlBackend>();
  // The island's X window (0 until start-up has it), which every turn's screen pictures leave
  // out. Written once on the UI thread, read by turns on the runtime.
  std::atomic<std::uint64_t> island_window{0};
  // The reminder and to-do stores every turn's tools reach; set once by start-up.
  std::shared_ptr<store_tools> stores;
};

}  // namespace corvane
