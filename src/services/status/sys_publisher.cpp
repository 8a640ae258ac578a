#include "services/status/sys_publisher.hpp"

#include "base/event_names.hpp"

namespace corvane::status {

void sys_publisher::emit(const SysEvent& event) { sink_->emit(event_names::sys, to_json(event)); }

void sys_publisher::publish_power(const power_event& event) {
  power_slot_.update([&](std::optional<power_event>& sent) {
    if (sent == event) return;
    sent = event;
    emit(event);
  });
}

template <class Change>
void sys_publisher::update_privacy(Change change) {
  privacy_slot_.update([&](privacy_slot& slot) {
    change(slot.now);
    if (slot.sent == slot.now) return;
    slot.sent = slot.now;
    emit(slot.now);
  });
}

void sys_publisher::set_mic(std::vector<std::string> apps) {
  update_privacy([&](privacy_event& e) { e.mic = std::move(apps); });
}

void sys_publisher::set_cam(std::vector<std::string> apps) {
  update_privacy([&](privacy_event& e) { e.cam = std::move(apps); });
}

}  // namespace corvane::status
