#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "services/status/sys_publisher.hpp"

namespace corvane::status {

// The display names of the user's processes (this one left out) that hold one of the devices
// open, found through /proc, each once, in process order.
std::vector<std::string> apps_holding(const std::vector<std::filesystem::path>& devices);

// Keeps the camera list current: each open or close of a device asks for one scan; scans run
// one at a time on the blocking pool, and asks that come during a scan make one more.
class camera_watch : public std::enable_shared_from_this<camera_watch> {
 public:
  camera_watch(std::vector<std::filesystem::path> devices, std::shared_ptr<sys_publisher> out,
               std::function<void(std::function<void()>)> post);
  // A device was opened or closed (or the watch starts). Any thread.
  void request_scan();
  // The devices present now (one was plugged in or out). Any thread.
  void set_devices(std::vector<std::filesystem::path> devices);

 private:
  void run();
  guarded<std::vector<std::filesystem::path>> devices_;
  std::shared_ptr<sys_publisher> out_;
  std::function<void(std::function<void()>)> post_;
  struct flags {
    bool running = false;
    bool again = false;
  };
  guarded<flags> flags_;
};

}  // namespace corvane::status
