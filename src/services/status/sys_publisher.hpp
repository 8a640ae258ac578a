#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/event_sink.hpp"
#include "base/guarded.hpp"
#include "services/status/sys_event.hpp"

namespace corvane::status {

// Where every status event leaves for the page. Power and privacy events pass only when they
// differ from the last one that passed; the others always pass. Any thread.
class sys_publisher {
 public:
  explicit sys_publisher(std::shared_ptr<event_sink> sink) : sink_(std::move(sink)) {}

  void emit(const SysEvent& event);
  void publish_power(const power_event& event);
  // The microphone and the camera are watched apart; each change sends both lists.
  void set_mic(std::vector<std::string> apps);
  void set_cam(std::vector<std::string> apps);

 private:
  struct privacy_slot {
    privacy_event now;
    std::optional<privacy_event> sent;
  };
  template <class Change>
  void update_privacy(Change change);

  std::shared_ptr<event_sink> sink_;
  // The event is queued while the slot's lock is held, so the page's last event is always the
  // slot's: two threads can neither both send one state nor send two in the other order.
  guarded<std::optional<power_event>> power_slot_;
  guarded<privacy_slot> privacy_slot_;
};

}  // namespace corvane::status
