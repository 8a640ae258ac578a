// Device opens, and devices coming and going, through inotify (the only way to hear of an open
// without polling) and a folder's names through a GIO file monitor, both on the UI thread's
// main loop.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "base/log.hpp"
#include "platform/status_sources.hpp"

namespace corvane::platform {
namespace fs = std::filesystem;
namespace {

bool is_video_name(std::string_view name) { return name.starts_with("video"); }

// Owns the inotify descriptor and its main loop source. The watch on the folder tells of names
// coming and going, the watches on the nodes tell of opens and closes, and the map leads from the
// latter back to paths.
struct video_watch final : watch_handle {
  int fd = -1;
  guint source = 0;
  int folder_wd = -1;
  fs::path folder;
  std::map<int, fs::path> nodes;  // by watch descriptor
  std::function<void(std::vector<fs::path>)> on_change;
  ~video_watch() override {
    // The source goes before the descriptor closes, so the main loop is not left polling a closed
    // or reused number. Closing the descriptor drops its inotify watches too.
    if (source) g_source_remove(source);
    if (fd >= 0) ::close(fd);
  }
  // inotify answers a repeated add for the same node with the same descriptor, so a node both
  // listed and announced during the start keeps one entry. A node that cannot be watched is left
  // out of the list.
  void add(const fs::path& node) {
    const int wd = inotify_add_watch(fd, node.c_str(), IN_OPEN | IN_CLOSE);
    if (wd >= 0) nodes[wd] = node;
  }
  void remove(const fs::path& node) {
    std::erase_if(nodes, [&](const auto& entry) {
      if (entry.second != node) return false;
      // A renamed node lives on and its watch would follow it, so the watch is dropped by hand.
      // For a deleted node the watch may already be gone, so the result is not looked at.
      inotify_rm_watch(fd, entry.first);
      return true;
    });
  }
  std::vector<fs::path> list() const {
    std::vector<fs::path> out;
    for (const auto& [wd, node] : nodes) out.push_back(node);
    std::ranges::sort(out);
    return out;
  }
};

gboolean on_inotify(gint fd, GIOCondition, gpointer data) {
  auto* watch = static_cast<video_watch*>(data);
  // Aligned because the bytes are read in place as inotify_event. A read returns whole events, so
  // none is split between two reads.
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The descriptor is non-blocking, so a drained queue fails with EAGAIN and ends the loop
    // instead of stalling the UI thread.
    if (n <= 0) break;
    any = true;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // An event is a fixed header plus len bytes of null-padded name: with a 16-byte header and a
      // len of 16, the next one starts 32 bytes on.
      at += ssize_t(sizeof(inotify_event) + event->len);
      // Opens and closes need no handling of their own; having been read is enough to cause the
      // call after the loop.
      if (event->wd != watch->folder_wd) {
        if (event->mask & IN_IGNORED) watch->nodes.erase(event->wd);  // the node went
        continue;
      }
      if (event->len == 0 || !is_video_name(event->name)) continue;
      const fs::path node = watch->folder / event->name;
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) watch->add(node);
      if (event->mask & (IN_DELETE | IN_MOVED_FROM)) watch->remove(node);
    }
  }
  // One call for a burst: the caller looks at the devices as they are now, not at each event.
  if (any) watch->on_change(watch->list());
  return G_SOURCE_CONTINUE;
}

struct folder_watch final : watch_handle {
  GFileMonitor* monitor = nullptr;
  std::function<void()> on_names;
  ~folder_watch() override {
    if (monitor) {
      // The handler's data is this object, so it is cut before the object goes, whoever else still
      // holds the monitor.
      g_signal_handlers_disconnect_by_data(monitor, this);
      g_file_monitor_cancel(monitor);
      g_object_unref(monitor);
    }
  }
};

}  // namespace

// A folder that cannot be opened gives an empty list, and an error midway keeps what was found so
// far.
std::vector<fs::path> video_devices(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (is_video_name(it->path().filename().string())) found.push_back(it->path());
  std::ranges::sort(found);
  return found;
}

std::unique_ptr<watch_handle> start_video_watch(const fs::path& folder,
                                                std::function<void(std::vector<fs::path>)> on_change) {
  auto watch = std::make_unique<video_watch>();
  watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    log_fixed("카메라 알림을 못 걸었어요: inotify를 쓸 수 없어요");
    return nullptr;
  }
  watch->folder = folder;
  // The folder first, so a node that appears while the present ones are listed is not missed.
  watch->folder_wd = inotify_add_watch(watch->fd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
  // Returning from here on also closes the descriptor, through the watch's destructor.
  if (watch->folder_wd < 0) {
    log_line("카메라 알림을 못 걸었어요: " + folder.native() + "를 지켜볼 수 없어요");
    return nullptr;
  }
  for (const auto& node : video_devices(folder)) watch->add(node);
  watch->on_change = std::move(on_change);
  // Last, because on_inotify calls on_change without checking it. The raw pointer stays valid when
  // the handle is returned, since only ownership moves and not the object.
  watch->source = g_unix_fd_add(watch->fd, G_IO_IN, on_inotify, watch.get());
  return watch;
}

std::unique_ptr<watch_handle> start_folder_watch(const fs::path& folder, std::function<void()> on_names) {
  GFile* file = g_file_new_for_path(folder.c_str());
  GError* error = nullptr;
  // With this flag a rename inside the folder arrives as one RENAMED event, and moves across its
  // edge as MOVED_IN or MOVED_OUT.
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
                     // Only changes to the set of names pass. Content changes, which keep coming
                     // while a file is being written, are dropped.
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
