#pragma once
// The page commands the agent area owns.
#include <vector>

#include "framework/command_table.hpp"

namespace corvane {

// answer_confirm and stop_job, which act on the managed AgentState, and the providers'
// commands (ask, reset_chat, the connection and the API key), which answer "not available yet"
// until the providers are built.
std::vector<framework::command_row> agent_commands();

}  // namespace corvane
