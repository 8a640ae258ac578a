#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "control/backend.hpp"

namespace corvane {

enum class JobEndReason : std::uint8_t { StepLimit, TimeLimit, Stuck, Stopped };

// "limit", "stuck" or "stopped": the reason job_end carries.
std::string_view job_end_reason_name(JobEndReason reason);
// What every later control call of the turn tells the model.
std::string_view job_end_model_text(JobEndReason reason);

inline constexpr std::uint32_t kControlStepLimit = 60;
inline constexpr std::chrono::seconds kControlTimeLimit{600};
inline constexpr std::uint8_t kControlStuckRun = 3;

// One screen-control job: at most one per turn, kept in the turn's job slot.
struct ControlJob {
  std::string failing_key;
  std::uint8_t failure_run = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::map<std::uint32_t, UiElement> elements;
  window_handle target_window = 0;
  std::uint32_t steps = 0;
  std::optional<JobEndReason> end_reason;
};

// Shared by AgentState and the running turn. The lock is held only to read or update the job,
// never across a backend call, a wait or an event.
struct JobSlot {
  std::mutex lock;
  std::optional<ControlJob> job;
};

}  // namespace corvane
