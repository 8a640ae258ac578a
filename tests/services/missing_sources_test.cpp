#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "platform/status_sources.hpp"

namespace {

using namespace corvane::platform;

// No system bus, no sound server, nothing to watch: each watcher says so (in the log) and then
// nothing happens, without a crash.
TEST(missing_sources, leave_the_watchers_quiet) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus", 1);
  ::setenv("PULSE_SERVER", "unix:/nonexistent/corvane-test-pulse", 1);
  int calls = 0;
  auto power = start_power_watch([&](const power_reading&) { ++calls; });
  auto audio = start_audio_watch({.default_output = [&](const std::string&) { ++calls; },
                                  .volume = [&](float, bool) { ++calls; },
                                  .recording = [&](const std::vector<recording_app>&) { ++calls; }});
  EXPECT_FALSE(start_video_watch("/nonexistent/dev", [&](std::vector<std::filesystem::path>) { ++calls; }));
  auto folder = start_folder_watch("/nonexistent/Downloads", [&] { ++calls; });  // waits for it to appear
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
