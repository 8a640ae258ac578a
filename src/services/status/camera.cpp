#include "services/status/camera.hpp"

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

std::vector<std::string> apps_holding(const std::vector<fs::path>& devices) {
  std::set<std::string> wanted;
  for (const auto& d : devices) {
    std::error_code error;
    auto real = fs::weakly_canonical(d, error);
    wanted.insert(error ? d.string() : real.string());
  }
  std::vector<std::string> apps;
  const std::string self = std::to_string(::getpid());
  const uid_t me = ::getuid();
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (!is_pid(pid) || pid == self) continue;
    struct stat st{};
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != me) continue;
    bool holds = false;
    std::error_code fd_error;
    for (fs::directory_iterator fd(it->path() / "fd", fd_error), fd_end; !fd_error && fd != fd_end && !holds;
         fd.increment(fd_error))
      holds = wanted.contains(read_link(fd->path()));
    if (!holds) continue;
    std::string name = media::app_display_name(utf8::lossy(process_name(it->path())));
    std::string lower = name;
    std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    if (name.empty() || lower == "corvane" || std::ranges::find(apps, name) != apps.end()) continue;
    apps.push_back(std::move(name));
  }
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

void camera_watch::run() {
  for (;;) {
    // The open is reported a moment before the opener holds its descriptor.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    out_->set_cam(apps_holding(devices_));
    const bool again = flags_.update([](flags& f) {
      f.running = f.again;
      f.again = false;
      return f.running;
    });
    if (!again) return;
  }
}

}  // namespace corvane::status
