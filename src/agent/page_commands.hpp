#pragma once
// The page commands the agent area owns, and the start-up probes that tell the page the login
// states.
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/command_table.hpp"

namespace corvane {

// answer_confirm and stop_job, the question (ask, reset_chat), and the connection commands.
// Everything that reaches the keyring, a file or a process runs on the runtime with that work on
// the blocking pool, never on the UI thread.
std::vector<framework::command_row> agent_commands();

// Two plain threads, one per agent: probe, then emit "corvane://conn". Also makes the app's end
// end the resident Claude Code child while the runtime still runs, so it is killed and reaped
// and nothing of it outlives the runtime its pipes are registered with.
void start_login_probes(const framework::app_handle& app);

}  // namespace corvane
