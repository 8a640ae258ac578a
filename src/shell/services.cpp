#include "shell/services.hpp"

#include "agent/page_commands.hpp"
#include "agent/state.hpp"
#include "services/clipboard/clip.hpp"
#include "shell/island.hpp"
#include "services/media/commands.hpp"
#include "services/status/watchers.hpp"
#include "services/scheduler/commands.hpp"
#include "services/todo/commands.hpp"
#include "tools/bodies/clipboard.hpp"
#include "tools/bridge.hpp"
#include "tools/pipe/server.hpp"

namespace corvane::services {

namespace {

// How long a paste waits for the compositor to take the keyboard from the island; it takes a
// frame or two, seconds on a loaded machine, and longer only on a desktop that keeps it there.
constexpr std::chrono::milliseconds keyboard_back_deadline{5000};

}  // namespace

void start_status_watchers(const framework::app_handle& app) {
  clipboard::start_clipboard_watcher(app);
  status::start_status_watchers(app);
}
void start_login_probes(const framework::app_handle& app) { corvane::start_login_probes(app); }
void start_tool_pipe_server(const framework::app_handle& app) {
  // Whichever provider calls the tools, they reach the desktop's clipboard from here on.
  auto clipboard = desktop_clipboard();
  if (auto island = island_window(app); island && (island->is_layer_surface() || island->fits_input_region())) {
    // The keys go to the focused window: the island lets go of the keyboard first, so they
    // reach the window the user works in (the compositor hands the focus back to it). Until the
    // compositor has taken it from the island they would reach the island itself: none are sent.
    clipboard.paste_into = [island = *island, type = clipboard.paste_into](std::uint64_t w, std::chrono::milliseconds settle) {
      if (!island.hand_back_keyboard(keyboard_back_deadline)) return platform::PasteKeys::focus_elsewhere;
      return type(w, settle);
    };
  }
  install_clipboard(std::move(clipboard));
  auto agent = app.state<AgentState>();
  if (!agent) return;
  bridge_state bridge{agent->pipe_name, agent->turn_slot};
  auto socket_file = start_tool_pipe(app.runtime().get_executor(), agent->pipe_name,
                                     [bridge](std::string line) { return bridge_reply(bridge, std::move(line)); });
  app.on_exit([socket_file] { socket_file->remove(); });
}
std::expected<void, std::string> load_stores(const framework::app_handle& app, const std::filesystem::path& data_dir) {
  auto started = start_reminders(app, data_dir);
  if (!started) return started;
  start_todos(app, data_dir);
  return {};
}
void start_media_watcher(const framework::app_handle& app) { media::start_media_watcher(app); }

}  // namespace corvane::services
