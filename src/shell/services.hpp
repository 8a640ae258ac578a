#pragma once
// What start-up asks of the other subsystems: their services, started from the setup hook in
// its fixed order. Each lives with the subsystem that builds it; until it does, its entry here
// starts nothing.
#include <expected>
#include <filesystem>
#include <string>

#include "framework/app_handle.hpp"

namespace corvane::services {

// The clipboard and power watch, the camera and microphone watch with its first scan, the
// Downloads watch and the audio watcher. Needs the island's native window.
void start_status_watchers(const framework::app_handle& app);
// The two login probes, each emitting event_names::conn when done.
void start_login_probes(const framework::app_handle& app);
// The tool pipe server task on the runtime, and the desktop's clipboard for the tools.
void start_tool_pipe_server(const framework::app_handle& app);
// Loads reminders (and starts the reminder thread) and to-dos from the app's data folder. A
// reminder thread that cannot start ends start-up.
std::expected<void, std::string> load_stores(const framework::app_handle& app, const std::filesystem::path& data_dir);
// The media session watcher on the blocking pool.
void start_media_watcher(const framework::app_handle& app);

}  // namespace corvane::services
