#include "lib/services.hpp"

#include "agent/pipe.hpp"
#include "session.hpp"

namespace corvane::services {

void start_status_watchers(const framework::app_handle&) {}
void start_login_probes(const framework::app_handle&) {}
void start_tool_pipe_server(const framework::app_handle& app) {
  auto agent = app.state<AgentState>();
  if (!agent) return;
  start_tool_pipe(app.runtime().get_executor(), bridge_state{agent->pipe_name, agent->turn_slot});
}
void load_stores(const framework::app_handle&, const std::filesystem::path&) {}
void start_media_watcher(const framework::app_handle&) {}

}  // namespace corvane::services
