/*
 * Turns platform readings of power, audio, cameras and the downloads folder into status events
 * that leave through one shared sys_publisher. start_watchers ties each source to a callback that
 * owns what it uses, and returns the handles; start_status_watchers supplies the app's folder and
 * pool and stores the handles in a static. power_from and mic_apps are plain conversions called
 * inside those callbacks.
 */
#include "services/status/watchers.hpp"

#include <asio/post.hpp>
#include <algorithm>
#include <cmath>

#include "services/media/now_playing.hpp"
#include "services/status/camera.hpp"
#include "services/status/downloads.hpp"

namespace corvane::status {

power_event power_from(const platform::power_reading& r) {
  power_event e;
  e.ac = !r.on_battery;
  e.battery = r.battery_present;
  // The finite test must come before the cast: clamp passes NaN through, and converting NaN to an
  // integer is undefined. A reading of 79.6 gives 80, 104 gives 100, and NaN gives 100.
  const double pct = r.battery_present && std::isfinite(r.percentage) ? std::round(r.percentage) : 100.0;
  e.pct = static_cast<std::uint8_t>(std::clamp(pct, 0.0, 100.0));
  return e;
}

std::vector<std::string> mic_apps(const std::vector<platform::recording_app>& apps) {
  std::vector<std::string> names;
  for (const auto& app : apps) {
    // Filtering works on the display name, so two recording entries that map to one name give one
    // item, in order of first appearance.
    std::string name = media::app_display_name(app.name.empty() ? app.binary : app.name);
    if (name.empty() || media::is_own_app_name(name) || std::ranges::find(names, name) != names.end()) continue;
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::unique_ptr<platform::watch_handle>> start_watchers(const std::shared_ptr<sys_publisher>& out,
                                                                    const watcher_sources& sources) {
  std::vector<std::unique_ptr<platform::watch_handle>> handles;
  auto keep = [&](std::unique_ptr<platform::watch_handle> h) {
    // A source that did not start returns null and is dropped here, so the others still run.
    if (h) handles.push_back(std::move(h));
  };
  keep(platform::start_power_watch([out](const platform::power_reading& r) { out->publish_power(power_from(r)); }));

  auto camera = std::make_shared<camera_watch>(platform::video_devices(sources.device_folder), out, sources.post);
  keep(platform::start_video_watch(sources.device_folder, [camera](std::vector<std::filesystem::path> nodes) {
    camera->set_devices(std::move(nodes));
    camera->request_scan();
  }));
  // Nodes already present cause no folder change, so the first scan is asked for here.
  camera->request_scan();

  if (sources.downloads) {
    auto downloads = std::make_shared<downloads_watch>(*sources.downloads, out);
    // Posted before the folder watch exists, so prime is queued ahead of the on_change jobs.
    sources.post([downloads] { downloads->prime(); });
    // post is copied because sources is a reference the callback may outlive.
    keep(platform::start_folder_watch(*sources.downloads, [downloads, post = sources.post] {
      post([downloads] { downloads->on_change(); });
    }));
  }

  keep(platform::start_audio_watch({
      .default_output = [out](const std::string& name) { out->emit(audio_event{name}); },
      .volume = [out](float level, bool muted) { out->emit(volume_event{level, muted}); },
      .recording = [out](const std::vector<platform::recording_app>& apps) { out->set_mic(mic_apps(apps)); },
  }));
  return handles;
}

void start_status_watchers(const framework::app_handle& app) {
  static std::vector<std::unique_ptr<platform::watch_handle>> handles;
  // A second call does nothing while handles are held; if no watcher started, it tries again.
  if (!handles.empty()) return;
  watcher_sources sources;
  if (auto folder = app.folder(framework::known_folder::downloads)) sources.downloads = *folder;
  sources.post = [app](std::function<void()> job) { asio::post(app.blocking_pool(), std::move(job)); };
  handles = start_watchers(std::make_shared<sys_publisher>(std::make_shared<framework::app_handle>(app)), sources);
}

}  // namespace corvane::status
