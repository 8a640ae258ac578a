#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "platform/status_sources.hpp"
#include "services/status/sys_publisher.hpp"

namespace corvane::status {

// What a power reading shows: no system battery reads as full.
power_event power_from(const platform::power_reading& reading);
// The display names of the recording apps, each once, this app left out.
std::vector<std::string> mic_apps(const std::vector<platform::recording_app>& apps);

struct watcher_sources {
  std::filesystem::path device_folder = "/dev";  // where the cameras' nodes come and go
  std::optional<std::filesystem::path> downloads;
  std::function<void(std::function<void()>)> post;  // the blocking pool
};

// Starts the power, audio, camera and microphone, and downloads watchers, each sending through
// out. UI thread. The handles keep them running; a missing source only logs.
std::vector<std::unique_ptr<platform::watch_handle>> start_watchers(const std::shared_ptr<sys_publisher>& out,
                                                                    const watcher_sources& sources);

// The app's watchers, started once from the setup hook.
void start_status_watchers(const framework::app_handle& app);

}  // namespace corvane::status
