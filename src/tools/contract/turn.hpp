#pragma once
#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <mutex>
#include <vector>

#include "base/event_sink.hpp"
#include "tools/contract/confirm.hpp"
#include "tools/contract/control.hpp"
#include "tools/contract/document_makers.hpp"
#include "tools/contract/store_tools.hpp"

namespace corvane {

// Per-turn tool counters; the bridge is the only writer during a turn.
struct ToolTally {
  std::uint16_t tool_count = 0;      // saturating
  std::uint8_t failure_streak = 0;   // saturating
  bool escalate_requested = false;
  bool escalated = false;            // the turn already runs on the deeper model
};

// What the tools of one question did and what the user answered, kept for as long as the
// question runs: a deeper model that takes the question over is told what already ran, and no
// question the user answered is asked again.
struct TurnRecord {
  struct done_call {
    std::string name;
    std::string input;   // its arguments as compact JSON, cut short
    bool ok = false;
    std::string result;  // the outcome's texts, joined and cut short
  };
  std::vector<done_call> calls;
  std::vector<std::pair<confirm_text, bool>> answers;
};

// What a running turn lends to tool execution. The turn pipeline builds it; command-line turns
// publish it in the turn slot for the pipe bridge, the model-API turn passes it directly.
struct TurnContext {
  event_sink* app = nullptr;  // absent: events are dropped, app-bound tools refuse
  // The reminder and to-do stores; absent: their tools refuse as without an app.
  std::shared_ptr<store_tools> stores;
  // The document tools' writers; absent: those tools refuse as without an app.
  const document_makers* documents = nullptr;
  std::vector<std::filesystem::path> user_folders;
  std::shared_ptr<PendingConfirms> confirmations = std::make_shared<PendingConfirms>();
  std::shared_ptr<JobSlot> job_slot = std::make_shared<JobSlot>();
  // Absent: this build has no automation, and control calls say so.
  std::shared_ptr<ControlBackend> backend;
  window_handle target_window = 0;
  // The island's own window, left out of screen pictures (0: none). Linux capture programs see
  // every window, so our grab hides the island itself.
  std::uint64_t island_window = 0;
  bool confirm_on = true;
  // Where blocking tool bodies run (files, processes, captures); empty runs them inline, which
  // only tests do.
  asio::any_io_executor blocking;
  std::mutex tally_lock;
  ToolTally tally;
  std::mutex record_lock;  // held only to copy or add to the record
  TurnRecord record;
};

// The running command-line turn, or none between turns. Held only to copy or swap the pointer.
struct TurnSlot {
  std::mutex lock;
  std::shared_ptr<TurnContext> turn;

  std::shared_ptr<TurnContext> current() {
    std::lock_guard guard(lock);
    return turn;
  }
  void publish(std::shared_ptr<TurnContext> next) {
    std::lock_guard guard(lock);
    turn = std::move(next);
  }
};

}  // namespace corvane
