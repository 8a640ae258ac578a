#include "services/status/camera.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "base/utf8.hpp"
#include "services/media/now_playing.hpp"

namespace corvane::status {
namespace fs = std::filesystem;
namespace {

std::string read_link(const fs::path& link) {
  std::error_code error;
  auto target = fs::read_symlink(link, error);
  return error ? std::string() : target.string();
}

std::string process_name(const fs::path& proc) {
  std::string exe = read_link(proc / "exe");
  if (!exe.empty()) {
    // A replaced binary reads "/usr/bin/app (deleted)".
    if (exe.ends_with(" (deleted)")) exe.resize(exe.size() - 10);
    return fs::path(exe).filename().string();
  }
  std::ifstream comm(proc / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

bool is_pid(std::string_view name) {
  int pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end == name.data() + name.size() && pid > 0;
}

}  // namespace

// Plain directory and link calls: a scan reads every descriptor of every process of the user,
// thousands of links, and runs on each open and close of a camera.
std::vector<std::string> apps_holding(const std::vector<fs::path>& devices) {
  if (devices.empty()) return {};
  std::set<std::string, std::less<>> wanted;
  for (const auto& d : devices) {
    std::error_code error;
    auto real = fs::weakly_canonical(d, error);
    wanted.insert(error ? d.string() : real.string());
  }
  std::vector<std::string> apps;
  const std::string self = std::to_string(::getpid());
  const uid_t me = ::getuid();
  DIR* proc = ::opendir("/proc");
  if (!proc) return apps;
  char target[PATH_MAX];
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view pid = entry->d_name;
    if (!is_pid(pid) || pid == self) continue;
    struct stat st{};
    if (::fstatat(::dirfd(proc), entry->d_name, &st, 0) != 0 || st.st_uid != me) continue;
    const int fds = ::openat(::dirfd(proc), (std::string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) continue;
    DIR* listing = ::fdopendir(fds);
    if (!listing) {
      ::close(fds);
      continue;
    }
    bool holds = false;
    while (const dirent* fd = ::readdir(listing)) {
      const ssize_t n = ::readlinkat(::dirfd(listing), fd->d_name, target, sizeof target);
      if (n > 0 && wanted.contains(std::string_view(target, static_cast<std::size_t>(n)))) {
        holds = true;
        break;
      }
    }
    ::closedir(listing);
    if (!holds) continue;
    std::string name = media::app_display_name(utf8::lossy(process_name(fs::path("/proc") / pid)));
    if (name.empty() || media::is_own_app_name(name) || std::ranges::find(apps, name) != apps.end()) continue;
    apps.push_back(std::move(name));
  }
  ::closedir(proc);
  return apps;
}

camera_watch::camera_watch(std::vector<fs::path> devices, std::shared_ptr<sys_publisher> out,
                           std::function<void(std::function<void()>)> post)
    : devices_(std::move(devices)), out_(std::move(out)), post_(std::move(post)) {}

void camera_watch::request_scan() {
  const bool start = flags_.update([](flags& f) {
    if (f.running) {
      f.again = true;
      return false;
    }
    f.running = true;
    return true;
  });
  if (start) post_([self = shared_from_this()] { self->run(); });
}

void camera_watch::set_devices(std::vector<fs::path> devices) {
  devices_.set(std::move(devices));
}

void camera_watch::run() {
  for (;;) {
    // The open is reported a moment before the opener holds its descriptor.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    out_->set_cam(apps_holding(devices_.copy()));
    const bool again = flags_.update([](flags& f) {
      f.running = f.again;
      f.again = false;
      return f.running;
    });
    if (!again) return;
  }
}

}  // namespace corvane::status
