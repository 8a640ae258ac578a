#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "base/event_sink.hpp"

namespace corvane {

// What the timer, reminder and to-do tools ask of the app's reminder and to-do stores. The
// desktop services implement it; a turn without an app has none. Each answers the tool's text
// for the model, or the error text it fails with; changes are saved and sent to the page
// through `app`. Any thread; none waits on the disk.
class store_tools {
 public:
  virtual ~store_tools() = default;
  virtual std::expected<std::string, std::string> set_timer(event_sink& app, double minutes, std::string_view label) = 0;
  virtual std::expected<std::string, std::string> set_reminder(event_sink& app, std::string_view at,
                                                               std::string_view label) = 0;
  virtual std::expected<std::string, std::string> todo_add(event_sink& app, std::string_view text) = 0;
  virtual std::string todo_list() = 0;
  virtual std::expected<std::string, std::string> todo_done(event_sink& app, std::string_view id) = 0;
};

}  // namespace corvane
