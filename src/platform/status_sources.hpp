#pragma once
// The desktop's sources of status changes: the power supply, the sound server, device nodes
// being opened, a folder's names. Each start_* call is made on the UI thread; its callbacks run
// on the UI thread; the returned handle keeps the watch alive (dropping it ends the watch).
// A source that is missing (no UPower, no sound server, nothing to watch) logs one line and the
// call returns null: nothing else happens.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {

struct watch_handle {
  virtual ~watch_handle() = default;
};

struct power_reading {
  bool on_battery = false;
  bool battery_present = false;  // a system battery (not a mouse's) is there
  double percentage = 0;         // the battery's charge, 0 to 100
};
// UPower on the system bus: on_change with the current reading at start and on every change of
// the line power, the battery's presence or its charge.
std::unique_ptr<watch_handle> start_power_watch(std::function<void(const power_reading&)> on_change);

struct recording_app {
  std::string name;    // the client's application name
  std::string binary;  // its program's file name, "" when it does not say
  std::int64_t pid = 0;
};
struct audio_callbacks {
  // The default output changed (not at start): its description.
  std::function<void(const std::string& name)> default_output;
  // The default output's volume or mute changed (not at start, nor when the output changes).
  std::function<void(float level, bool muted)> volume;
  // The streams recording from any input, at start and whenever they change; an empty list
  // when the server goes away.
  std::function<void(const std::vector<recording_app>&)> recording;
};
// PulseAudio (or PipeWire's pulse server). A server that is not there, or goes away, is tried
// again with a growing wait, and watched again once it answers.
std::unique_ptr<watch_handle> start_audio_watch(audio_callbacks callbacks);

// The video capture nodes in `folder` (/dev in the app: the names starting "video") present now.
std::vector<std::filesystem::path> video_devices(const std::filesystem::path& folder);
// `on_change` with the nodes present then, on any open or close of one, and whenever one
// appears in the folder or goes (a camera plugged in later is watched from then on). inotify on
// the folder and on each node; null when the folder cannot be watched.
std::unique_ptr<watch_handle> start_video_watch(const std::filesystem::path& folder,
                                                std::function<void(std::vector<std::filesystem::path>)> on_change);

// A name in the folder came, went or was renamed (writes to files are not reported).
std::unique_ptr<watch_handle> start_folder_watch(const std::filesystem::path& folder, std::function<void()> on_names);

}  // namespace corvane::platform
