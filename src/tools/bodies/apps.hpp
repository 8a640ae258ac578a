#pragma once
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/apps.hpp"

namespace corvane {

// A name's key: lower-cased with every white-space character removed, so "Visual Studio Code"
// and "visualstudiocode" are one name.
std::string normalize_app_name(std::string_view name);

struct app_match {
  std::string display_name;
  std::string target;  // what the launcher starts
};

// The installed applications, read on the first lookup and kept for the life of the process:
// apps installed later are found after a restart. Lookups wait for one another, so the first
// one builds it once.
class AppIndex {
 public:
  using scan_call = std::function<std::vector<platform::desktop_app>()>;
  explicit AppIndex(scan_call scan) : scan_(std::move(scan)) {}

  // The built-in programs first (by their Korean and English names, each mapped to this
  // desktop's counterpart, skipped where it has none), then the menus' names in four passes:
  // equal, starting with the query, containing it, containing it with blanks ignored. Within
  // the first pass that matches, the shortest name wins, the earliest among equals.
  std::optional<app_match> find_app(std::string_view name);

 private:
  struct entry {
    std::string name;   // as the menu shows it
    std::string lower;  // lower-cased, compared with the query
    std::string key;    // normalize_app_name of it, for the pass that ignores blanks
    std::size_t app = 0;
  };
  void build();

  std::mutex lock_;
  scan_call scan_;
  bool built_ = false;
  std::vector<platform::desktop_app> apps_;
  std::vector<entry> entries_;
};

// The process's index, over the desktop's application folders.
AppIndex& desktop_app_index();

using launch_call = std::function<std::expected<void, std::string>(const std::string& target)>;
// The desktop's launcher with its usual watch for a program that cannot start.
launch_call desktop_launch();

// `open_app`: "열었어요: {}" with the found app's name, or the error text (not found, or the
// launch failed with its reason). Blocking: may build the index and waits for the launch.
std::expected<std::string, std::string> open_app(std::string_view name, AppIndex& index = desktop_app_index(),
                                                 const launch_call& launch = desktop_launch());

}  // namespace corvane
