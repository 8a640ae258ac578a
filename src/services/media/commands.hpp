#pragma once
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/command_table.hpp"

namespace corvane::media {

// media_now (the NowPlaying or null) and media_control {action}.
std::vector<framework::command_row> media_commands();

// Starts following the desktop's media players and publishing corvane://media. UI thread,
// once; without a session bus it logs and the commands answer as when nothing plays.
void start_media_watcher(const framework::app_handle& app);

}  // namespace corvane::media
