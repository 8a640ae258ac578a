#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/event_sink.hpp"

namespace corvane::testing {

// Events as the page would receive them, with a wait for a count to arrive.
class recording_sink : public event_sink {
 public:
  bool emit(std::string name, event_payload payload) override {
    {
      std::lock_guard hold(lock_);
      events_.emplace_back(std::move(name), std::move(payload));
    }
    changed_.notify_all();
    return true;
  }
  std::vector<std::pair<std::string, event_payload>> events() {
    std::lock_guard hold(lock_);
    return events_;
  }
  std::size_t size() {
    std::lock_guard hold(lock_);
    return events_.size();
  }
  // Waits (up to a generous bound, for loaded machines) until at least n events came.
  bool wait_for(std::size_t n) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return events_.size() >= n; });
  }
  void clear() {
    std::lock_guard hold(lock_);
    events_.clear();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, event_payload>> events_;
};

// Hands each event on after a pause, as a page that is slow to take them: what depends on the
// order of events from two threads shows.
struct slow_sink final : event_sink {
  event_sink& to;
  explicit slow_sink(event_sink& to) : to(to) {}
  bool emit(std::string name, event_payload payload) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return to.emit(std::move(name), std::move(payload));
  }
};

struct temp_folder {
  std::filesystem::path path;
  temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-services-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~temp_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace corvane::testing
