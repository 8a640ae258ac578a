#pragma once
#include <expected>
#include <string>

#include "tools/contract/tool_call.hpp"
#include "tools/control/backend.hpp"
#include "tools/control/job.hpp"

namespace corvane {

// Runs one control tool against the backend: a ToolOutcome, or the failure text for the model.
// Blocking (the backend may take its time): called on the blocking pool. Takes the job slot's
// lock only to renew the element map or switch the target window, never across a backend call.
std::expected<ToolOutcome, std::string> run_control_tool(const ToolCall& call, ControlBackend& backend, JobSlot& slot,
                                                         window_handle target);

// The title of the first listed window with this handle, or the empty text.
std::string target_window_title(ControlBackend& backend, window_handle window);

}  // namespace corvane
