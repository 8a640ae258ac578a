#include "services/status/sys_event.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

namespace corvane::status {
namespace {

struct writer {
  event_payload operator()(const power_event& e) const {
    return {{"kind", "power"}, {"ac", e.ac}, {"pct", e.pct}, {"battery", e.battery}};
  }
  event_payload operator()(const audio_event& e) const { return {{"kind", "audio"}, {"name", e.name}}; }
  event_payload operator()(const volume_event& e) const {
    // A float written as its own shortest decimal (0.3f as 0.3, not 0.30000001192092896), read
    // back without the locale: GTK sets the user's, where a decimal comma would stop at "0".
    event_payload level = nullptr;
    if (std::isfinite(e.level)) {
      const std::string text = fmt::format("{}", e.level);
      double value = 0;
      if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{}) level = value;
    }
    return {{"kind", "volume"}, {"level", std::move(level)}, {"muted", e.muted}};
  }
  event_payload operator()(const privacy_event& e) const { return {{"kind", "privacy"}, {"mic", e.mic}, {"cam", e.cam}}; }
  event_payload operator()(const download_event& e) const {
    return {{"kind", "download"}, {"state", e.state}, {"name", e.name}, {"path", e.path}};
  }
};

}  // namespace

event_payload to_json(const SysEvent& event) { return std::visit(writer{}, event); }

}  // namespace corvane::status
