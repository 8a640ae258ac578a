// Device opens through inotify (the only way to hear of an open without polling) and a
// folder's names through a GIO file monitor, both on the UI thread's main loop.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include "base/log.hpp"
#include "platform/status_sources.hpp"

namespace corvane::platform {
namespace fs = std::filesystem;
namespace {

struct open_watch final : watch_handle {
  int fd = -1;
  guint source = 0;
  std::function<void()> on_event;
  ~open_watch() override {
    if (source) g_source_remove(source);
    if (fd >= 0) ::close(fd);
  }
};

gboolean on_inotify(gint fd, GIOCondition, gpointer data) {
  auto* watch = static_cast<open_watch*>(data);
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    any = true;
  }
  // One call for a burst: the caller looks at the devices as they are now, not at each event.
  if (any) watch->on_event();
  return G_SOURCE_CONTINUE;
}

struct folder_watch final : watch_handle {
  GFileMonitor* monitor = nullptr;
  std::function<void()> on_names;
  ~folder_watch() override {
    if (monitor) {
      g_signal_handlers_disconnect_by_data(monitor, this);
      g_file_monitor_cancel(monitor);
      g_object_unref(monitor);
    }
  }
};

}  // namespace

std::vector<fs::path> video_devices() {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it("/dev", error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("video")) found.push_back(it->path());
  std::ranges::sort(found);
  return found;
}

std::unique_ptr<watch_handle> start_open_watch(const std::vector<fs::path>& files, std::function<void()> on_open_or_close) {
  auto watch = std::make_unique<open_watch>();
  watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    log_fixed("카메라 알림을 못 걸었어요: inotify를 쓸 수 없어요");
    return nullptr;
  }
  int watched = 0;
  for (const auto& f : files)
    if (inotify_add_watch(watch->fd, f.c_str(), IN_OPEN | IN_CLOSE) >= 0) ++watched;
  if (watched == 0) {
    log_fixed("카메라가 없어서 카메라 알림은 쉬어요");
    return nullptr;
  }
  watch->on_event = std::move(on_open_or_close);
  watch->source = g_unix_fd_add(watch->fd, G_IO_IN, on_inotify, watch.get());
  return watch;
}

std::unique_ptr<watch_handle> start_folder_watch(const fs::path& folder, std::function<void()> on_names) {
  GFile* file = g_file_new_for_path(folder.c_str());
  GError* error = nullptr;
  GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(file);
  if (!monitor) {
    log_line(std::string("다운로드 폴더 알림을 못 걸었어요: ") + (error ? error->message : ""));
    if (error) g_error_free(error);
    return nullptr;
  }
  auto watch = std::make_unique<folder_watch>();
  watch->monitor = monitor;
  watch->on_names = std::move(on_names);
  g_signal_connect(monitor, "changed",
                   G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
                     switch (event) {
                       case G_FILE_MONITOR_EVENT_CREATED:
                       case G_FILE_MONITOR_EVENT_DELETED:
                       case G_FILE_MONITOR_EVENT_RENAMED:
                       case G_FILE_MONITOR_EVENT_MOVED_IN:
                       case G_FILE_MONITOR_EVENT_MOVED_OUT:
                         static_cast<folder_watch*>(data)->on_names();
                         break;
                       default:
                         break;
                     }
                   }),
                   watch.get());
  return watch;
}

}  // namespace corvane::platform
